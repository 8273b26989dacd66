#pragma once

#include "core/event.h"
#include "store/database.h"

#include <QDate>
#include <QString>
#include <deque>
#include <optional>

namespace vant {

// Which events a listing takes. The due date is the day the stored one reads as (see readEvent).
struct EventRange {
    std::optional<QDate> from; // due on this day or later
    std::optional<QDate> to;   // due on this day or earlier
    // Only those whose next repetition is before this day, as in the program's expired list.
    std::optional<QDate> expiredBefore;
};

// The events of a book in the order of the program's list of every event (by stored due date,
// ties by ID; a due date that another program stored as a text comes after every number), read
// forward a page at a time along index dati_scadenza. However many events the book has, the
// cursor holds one page; and it holds the book's read lock only while it reads a page, so that a
// program that writes the book meanwhile never waits for a reader that is slow to take its
// events. A change written between two pages may show or not.
class EventCursor {
public:
    static constexpr int defaultPageSize = 1000;

    // Opens the book at path for reading only. Throws Error.
    EventCursor(const QString& path, const QString& password, const EventRange& range, int pageSize = defaultPageSize);
    EventCursor(const EventCursor&) = delete;
    EventCursor& operator=(const EventCursor&) = delete;

    // The next event of the range; nothing after the last.
    std::optional<Event> next();

private:
    // Due dates stored as numbers, then the rest.
    enum class Part { Numbers, Others, Done };

    void readPage();
    bool inRange(const Event& event) const;

    Database database_;
    EventRange range_;
    int pageSize_;
    Part part_ = Part::Numbers;
    // The stored due date and ID of the last row read: the next page starts after them. No key
    // yet means the start of the part.
    StoredValue key_;
    qint64 keyId_ = 0;
    std::deque<Event> page_;
};

} // namespace vant
