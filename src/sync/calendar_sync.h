#pragma once

#include "store/sync_ledger.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <functional>

namespace vant {

class CalendarCollection;
struct EventSides;
enum class SyncAction;

// What one sync did, for its line of output.
struct SyncReport {
    int sent = 0;          // events written to the server (new and changed)
    int received = 0;      // events that came into the book or changed in it
    int deleted = 0;       // events deleted, on either side
    QStringList conflicts; // the text of each event of which both versions were kept
    // The server's resources that this sync began to leave alone, with why; named again in "sync
    // status", not by the next syncs.
    std::vector<AsideResource> setAside;
};

struct SyncOptions {
    QDate today;
    QDateTime now; // the DTSTAMP of what is sent, and the time of the sync's records
    // Lets a listing delete more than half of the synced events (and more than ten) in one run.
    bool allowMassDelete = false;
    // When set and true, the sync stops at its next step with SyncFailure Cancelled; it may be set
    // from another thread. The client's requests look at their own flag.
    const std::atomic<bool>* cancelled = nullptr;
};

// Told of every decision of a sync as it is taken: for tests.
using DecisionObserver = std::function<void(const EventSides&, SyncAction)>;

// The two-way sync of a book with its calendar. It first takes in what changed on the server,
// then sends what changed in the book; every step leaves the book and the server so that a
// sync killed at any moment, or one that fails, is carried on by the next one: nothing lost,
// nothing doubled. Throws SyncFailure (after recording it in the ledger) when it stops.
SyncReport syncCalendar(SyncLedger& ledger, CalendarCollection& calendar, const SyncOptions& options,
                        const DecisionObserver& observer = {});

} // namespace vant
