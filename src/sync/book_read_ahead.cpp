#include "sync/book_read_ahead.h"

#include "sync/sync_decision.h"
#include "sync/sync_failure.h"

#include <QUrl>

namespace vant {

QString hrefKey(const QString& href) {
    // Most paths have nothing encoded: a million of them are not decoded for nothing.
    if (!href.contains(u'%'))
        return href;
    return QUrl::fromPercentEncoding(href.toUtf8());
}

bool bookHasChange(const Event& event, const SyncItem& item, QDate today) {
    return !item.synced || item.href.isEmpty() || item.pending ||
           !sameFromToday({event.due, event.repeatDays, event.text}, *item.synced, item.ruleInDays, today);
}

BookReadAhead::BookReadAhead(const SyncLedger& ledger, QDate today, const std::atomic<bool>* cancelled)
    : ledger_(ledger)
    , today_(today)
    , cancelled_(cancelled) {
    reading_.mark = ledger_.writeMark();
    done_ = std::async(std::launch::async, [this] { read(); });
}

BookReadAhead::~BookReadAhead() {
    stop_ = true;
    if (done_.valid())
        done_.wait();
}

BookReadAhead::Reading& BookReadAhead::wait() {
    if (done_.valid())
        done_.get();
    return reading_;
}

void BookReadAhead::read() {
    // Ends a pass early.
    struct Enough {};
    const auto carryOn = [&] {
        if (stop_.load(std::memory_order_relaxed))
            throw Enough();
        if (cancelled_ && cancelled_->load(std::memory_order_relaxed))
            throw SyncFailure(SyncFailure::Reason::Cancelled, QStringLiteral("sincronizzazione interrotta"));
    };
    try {
        std::vector<HeldState> states;
        ledger_.forEachItem([&](const SyncItem& item) {
            carryOn();
            if (item.href.isEmpty())
                return;
            if (states.size() == heldStates)
                throw Enough();
            states.push_back({hrefKey(item.href), item});
        });
        reading_.states = std::move(states);
    } catch (const Enough&) {
        // Too many to hold, or stopped.
    }
    try {
        ledger_.forEachSyncedServerItem([&](const SyncItem& item) {
            carryOn();
            if (item.synced->due < today_) {
                reading_.serverEventsToMove = true;
                throw Enough();
            }
        });
        ledger_.forEachEventAndItem([&](const Event* event, const SyncItem* item) {
            carryOn();
            if (!event || !item || bookHasChange(*event, *item, today_)) {
                reading_.bookChanged = true;
                throw Enough();
            }
        });
    } catch (const Enough&) {
        // One is enough to say that the book is to be read again after the server's changes.
    }
}

} // namespace vant
