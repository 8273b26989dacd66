#include "ui/list_size_check.h"

#include "core/error.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

namespace vant {

namespace {

// While a sync writes the book a count is overtaken often: it waits this long before the next.
constexpr std::chrono::milliseconds retryDelay{250};

} // namespace

ListSizeCheck::ListSizeCheck(EventStore& store, std::function<void(const EventStore::CountedEvents&)> counted,
                             QObject* parent)
    : QObject(parent)
    , store_(store)
    , counted_(std::move(counted)) {
    connect(&count_, &QFutureWatcher<EventStore::CountedEvents>::finished, this, &ListSizeCheck::finish);
}

ListSizeCheck::~ListSizeCheck() {
    // A count that failed keeps its exception, which waiting throws again.
    try {
        count_.waitForFinished();
    } catch (const std::exception&) {
        // The count only saved a later one.
    }
}

void ListSizeCheck::start(QDate today) {
    if (count_.isRunning())
        return;
    day_ = today;
    try {
        count_.setFuture(QtConcurrent::run(store_.eventCounter(today)));
    } catch (const Error&) {
        // The window tells the book's failures when the user acts.
    }
}

void ListSizeCheck::finish() {
    try {
        const EventStore::CountedEvents counted = count_.result();
        if (store_.takeCount(counted)) {
            counted_(counted);
            return;
        }
    } catch (const std::exception&) {
        // The next list that needs the size counts on the window's own connection.
        return;
    }
    QTimer::singleShot(retryDelay, this, [this] {
        if (store_.sizeCarried())
            start(day_);
    });
}

} // namespace vant
