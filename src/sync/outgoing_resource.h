#pragma once

#include "core/event.h"
#include "store/sync_ledger.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

namespace vant {

// What a write of a book's event sends, and the copy of it that the book keeps.
struct OutgoingResource {
    QByteArray body;
    // The server's copy as it will be (empty: the book keeps none). Kept where the book keeps the
    // server's copy, and where it made a revision that the next edit counts on (its SEQUENCE).
    QByteArray keptCopy;
};

// The resource for event with its sync state: a new one for an event the server never had, else
// the server's copy (serverCopy; of a resource the book wrote itself and keeps no copy of, what it
// wrote) with only what the book changed made in it, stamped now. Of a rule the book cannot hold,
// only the text goes.
OutgoingResource outgoingResource(const Event& event, const SyncItem& item, const QByteArray& serverCopy, QDate today,
                                  const QDateTime& now);

} // namespace vant
