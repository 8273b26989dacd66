#pragma once

#include "store/sync_ledger.h"
#include "sync/server_account.h"

#include <QString>
#include <optional>

namespace vant {

// Where the server's password of a book's sync lives, for the program and the tool alike.

// VANT_SYNC_PASSWORD when it is set and not empty. Never log, print or show it.
std::optional<QString> environmentSyncPassword();

// The secret store's key of a server's password: one per user and server origin, apart from the
// books' own keys.
QString syncSecretKey(const SyncAccountRecord& account);

ServerAccount serverAccountOf(const SyncAccountRecord& account, const QString& password);

} // namespace vant
