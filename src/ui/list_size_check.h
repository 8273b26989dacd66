#pragma once

#include "store/event_store.h"

#include <QFutureWatcher>
#include <QObject>
#include <functional>

namespace vant {

// Counts the book's events on another thread after a long list took its size from before another
// connection's commit (EventStore::sizeCarried): counted stands for a count that the store took,
// and the window shows the list again when its size was not the count's. A count that another
// commit overtook is made again a little later.
class ListSizeCheck : public QObject {
public:
    ListSizeCheck(EventStore& store, std::function<void(const EventStore::CountedEvents&)> counted,
                  QObject* parent = nullptr);
    // Waits for a count under way: its connection is not to outlive the window that owns the book.
    ~ListSizeCheck() override;
    // Starts a count, with the events still to come on today, unless one is under way.
    void start(QDate today);

private:
    void finish();

    EventStore& store_;
    std::function<void(const EventStore::CountedEvents&)> counted_;
    QDate day_;
    QFutureWatcher<EventStore::CountedEvents> count_;
};

} // namespace vant
