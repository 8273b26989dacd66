#include "store/event_cursor.h"

#include "core/day_number.h"
#include "store/event_row.h"

#include <limits>

namespace vant {

namespace {

// The rows after :key and :id in the index's order, each with its stored due date last. A number
// is below every text and every text below all bytes, as the index keeps them; :high (a number)
// ends the numbers there, before the texts. The expired condition is the program's own.
#define VANT_AFTER_KEY "scadenza >= :key AND (scadenza > :key OR ID > :id)"
#define VANT_PAGE_END " ORDER BY scadenza, ID LIMIT :count"
#define VANT_EXPIRED " AND scadenza + rip < :today"

const char* const numbersPage =
    "SELECT " VANT_EVENT_COLUMNS ", scadenza FROM dati WHERE " VANT_AFTER_KEY " AND scadenza < :high" VANT_PAGE_END;
const char* const expiredNumbersPage = "SELECT " VANT_EVENT_COLUMNS ", scadenza FROM dati WHERE " VANT_AFTER_KEY
                                       " AND scadenza < :high" VANT_EXPIRED VANT_PAGE_END;
const char* const othersPage = "SELECT " VANT_EVENT_COLUMNS ", scadenza FROM dati WHERE " VANT_AFTER_KEY VANT_PAGE_END;
const char* const expiredOthersPage =
    "SELECT " VANT_EVENT_COLUMNS ", scadenza FROM dati WHERE " VANT_AFTER_KEY VANT_EXPIRED VANT_PAGE_END;

constexpr int storedDueColumn = 5;
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

EventCursor::EventCursor(const QString& path, const QString& password, const EventRange& range, int pageSize)
    : range_(range)
    , pageSize_(pageSize) {
    database_.open(path, password, {.access = OpenOptions::Access::ReadOnly});
    // A listing reads each page once: a small cache, not the program's 64 MB, so that
    // a listing's memory stays the same for any size of book.
    database_.execute("PRAGMA cache_size = -4096");
}

std::optional<Event> EventCursor::next() {
    while (page_.empty() && part_ != Part::Done)
        readPage();
    if (page_.empty())
        return std::nullopt;
    Event event = std::move(page_.front());
    page_.pop_front();
    return event;
}

void EventCursor::readPage() {
    const bool numbers = part_ == Part::Numbers;
    const bool expired = range_.expiredBefore.has_value();
    Statement page = database_.prepare(numbers ? (expired ? expiredNumbersPage : numbersPage)
                                               : (expired ? expiredOthersPage : othersPage));
    if (!key_.isNull()) {
        page.bind(":key", key_).bind(":id", keyId_);
    } else {
        // A fraction reads as its whole part, toward zero: a stored number whose day is from or
        // later is above the day before from, and one whose day is to or earlier is below the
        // day after to. Those between are taken or left by inRange.
        if (numbers)
            page.bindReal(":key", range_.from ? double(toDayNumber(*range_.from) - 1) : -infinity);
        else
            page.bind(":key", QString());
        page.bind(":id", std::numeric_limits<qint64>::min());
    }
    if (numbers)
        page.bindReal(":high", range_.to ? double(toDayNumber(*range_.to) + 1) : infinity);
    if (expired)
        page.bind(":today", toDayNumber(*range_.expiredBefore));
    page.bind(":count", pageSize_);
    int rows = 0;
    while (page.step()) {
        ++rows;
        Event event = readEvent(page);
        key_ = page.value(storedDueColumn);
        keyId_ = event.id;
        // A text reads as the number it begins with, wherever the index has it.
        if (inRange(event))
            page_.push_back(std::move(event));
    }
    if (rows < pageSize_) {
        part_ = numbers ? Part::Others : Part::Done;
        key_ = StoredValue();
    }
}

bool EventCursor::inRange(const Event& event) const {
    return (!range_.from || event.due >= *range_.from) && (!range_.to || event.due <= *range_.to);
}

} // namespace vant
