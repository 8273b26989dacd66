#include "store/event_row.h"

#include "core/day_number.h"

namespace vant {

Event readEvent(const Statement& row) {
    return readHeldEvent(row).toEvent();
}

HeldEvent readHeldEvent(const Statement& row) {
    HeldEvent event;
    event.id = row.integer(0);
    event.due = fromDayNumber(row.integer(1));
    event.repeatDays = row.integer(2);
    event.text = row.utf8(3);
    if (!row.isNull(4))
        event.lastMoved = fromDayNumber(row.integer(4));
    return event;
}

} // namespace vant
