#include "store/event_row.h"

#include "core/day_number.h"
#include "store/calendar_repeats.h"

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

void writeEventValues(const Database& database, qint64 id, const Event& values) {
    Statement change = database.prepare("UPDATE dati SET scadenza = :due, rip = :repeat, info = :text WHERE ID = :id");
    change.bind(":due", toDayNumber(values.due))
        .bind(":repeat", values.repeatDays)
        .bind(":text", values.text)
        .bind(":id", id)
        .run();
    CalendarRepeats(database).write(id, values.calendar);
}

qint64 insertEvent(const Database& database, const Event& event) {
    Statement insert = database.prepare("INSERT INTO dati (scadenza, rip, info) VALUES (:due, :repeat, :text)");
    insert.bind(":due", toDayNumber(event.due)).bind(":repeat", event.repeatDays).bind(":text", event.text).run();
    const qint64 id = database.lastInsertId();
    CalendarRepeats(database).write(id, event.calendar);
    return id;
}

bool readsAs(const Database& database, const Event& expected) {
    Statement row = database.prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE ID = :id");
    row.bind(":id", expected.id);
    if (!row.step())
        return false;
    Event stored = readEvent(row);
    CalendarRepeats(database).attach(stored);
    return stored == expected;
}

} // namespace vant
