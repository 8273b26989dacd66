#pragma once

#include "store/book_lock.h"
#include "store/sync_ledger.h"
#include "sync/calendar_sync.h"
#include "sync/server_account.h"
#include "sync/sync_secret.h"

#include <QString>
#include <chrono>
#include <optional>

namespace vant {

struct ToolContext;

// The tool's side of a book's sync with its calendar server: where the server's password lives
// (the key is the program's too, see sync/sync_secret.h), and one sync run.

// The server's password as the tool finds it without asking: VANT_SYNC_PASSWORD, else the secret
// store's entry.
std::optional<QString> storedSyncPassword(const ToolContext& context, const SyncAccountRecord& account);

struct BookSyncOptions {
    bool allowMassDelete = false;
    // The most the whole sync may take; none for no limit.
    std::optional<std::chrono::milliseconds> limit;
};

// One sync of the ledger's book with the account's calendar, at the context's day and time.
// Throws SyncFailure, recorded in the ledger, when it stops.
SyncReport syncBook(const ToolContext& context, SyncLedger& ledger, const SyncAccountRecord& account,
                    const QString& password, const BookSyncOptions& options = {});

// "Sincronizzazione: 3 inviati, 2 ricevuti, 1 eliminato, 0 conflitti."
QString syncSummary(const SyncReport& report);

// A book opened for its sync, under its lock for as long as the object lives.
class LockedLedger {
public:
    // Opens the book at path through its password sources once its lock is taken. Throws the
    // lock's refusal when another program holds the book, and whatever the opening throws.
    LockedLedger(const ToolContext& context, const QString& path);
    SyncLedger& ledger() { return ledger_; }

private:
    BookLock lock_; // released after the ledger is closed
    SyncLedger ledger_;
};

// Whether the program has the book at path open on this computer: its window syncs the book by
// itself.
bool programHoldsBook(const QString& path);
// What a sync of the tool says, and is no failure, when the program holds the book.
QString programSyncsBookNote();

// Rewrites the login entry, when there is one and it runs the tool on this book, so that it syncs
// first exactly when sync is true. Says on standard error when it cannot.
void refreshAutostartEntry(const ToolContext& context, const QString& book, bool sync);

// Whether the book at path has a calendar server, read through its password sources; false when
// there is no book or it cannot be read.
bool bookHasServer(const ToolContext& context, const QString& path);

} // namespace vant
