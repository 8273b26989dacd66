#pragma once

#include "store/event_store.h"

#include <QFutureWatcher>
#include <QObject>
#include <functional>

namespace vant {

// Counts the book's events on another thread after the list of every event took its size from
// before another connection's commit (EventStore::allSizeCarried): counted stands for a count that
// the store took, and the window shows the list again when its size was not that. A count that
// another commit overtook is made again a little later.
class ListSizeCheck : public QObject {
public:
    ListSizeCheck(EventStore& store, std::function<void(qint64 events)> counted, QObject* parent = nullptr);
    // Starts a count, unless one is under way.
    void start();

private:
    void finish();

    EventStore& store_;
    std::function<void(qint64)> counted_;
    QFutureWatcher<EventStore::CountedEvents> count_;
};

} // namespace vant
