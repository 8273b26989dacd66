#include "store/calendar_repeats.h"

#include "core/day_number.h"
#include "store/database.h"

#include <QStringList>
#include <algorithm>

namespace vant {

namespace {

std::optional<CalendarRepeat> readRepeat(const Statement& row, int first) {
    const std::optional<RepeatUnit> unit = CalendarRepeats::unitNamed(row.text(first));
    const qint64 count = row.integer(first + 1);
    const qint64 day = row.integer(first + 2);
    if (!unit || count < 1 || count > 1000000 || day < 1 || day > 31)
        return std::nullopt;
    return CalendarRepeat{*unit, int(count), int(day)};
}

} // namespace

const char* CalendarRepeats::createStatement() {
    return "CREATE TABLE IF NOT EXISTS vant_calendar_repeat (event_id INTEGER PRIMARY KEY,"
           " unit TEXT NOT NULL, count INTEGER NOT NULL, day INTEGER NOT NULL)";
}

bool CalendarRepeats::exists() const {
    Statement table =
        database_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vant_calendar_repeat'");
    return table.step();
}

void CalendarRepeats::create() const {
    if (!exists())
        database_.execute(createStatement());
}

std::optional<CalendarRepeat> CalendarRepeats::of(qint64 eventId) const {
    if (!exists())
        return std::nullopt;
    Statement row = database_.prepare("SELECT unit, count, day FROM vant_calendar_repeat WHERE event_id = :id");
    row.bind(":id", eventId);
    if (!row.step())
        return std::nullopt;
    return readRepeat(row, 0);
}

QHash<qint64, CalendarRepeat> CalendarRepeats::all() const {
    QHash<qint64, CalendarRepeat> repeats;
    if (!exists())
        return repeats;
    Statement rows = database_.prepare("SELECT event_id, unit, count, day FROM vant_calendar_repeat");
    while (rows.step()) {
        if (const std::optional<CalendarRepeat> repeat = readRepeat(rows, 1))
            repeats.insert(rows.integer(0), *repeat);
    }
    return repeats;
}

void CalendarRepeats::write(qint64 eventId, const std::optional<CalendarRepeat>& repeat) const {
    if (!repeat || repeat->unit == RepeatUnit::Days || repeat->count < 1) {
        remove(eventId);
        return;
    }
    create();
    Statement insert = database_.prepare("INSERT OR REPLACE INTO vant_calendar_repeat (event_id, unit, count, day)"
                                         " VALUES (:id, :unit, :count, :day)");
    insert.bind(":id", eventId)
        .bind(":unit", unitName(repeat->unit))
        .bind(":count", qint64(repeat->count))
        .bind(":day", qint64(repeat->dayOfMonth))
        .run();
}

void CalendarRepeats::remove(qint64 eventId) const {
    if (!exists())
        return;
    Statement deletion = database_.prepare("DELETE FROM vant_calendar_repeat WHERE event_id = :id");
    deletion.bind(":id", eventId).run();
}

void CalendarRepeats::attach(Event& event) const {
    event.calendar = of(event.id);
}

void CalendarRepeats::attach(std::vector<Event>& events) const {
    if (events.empty() || !exists())
        return;
    // Such an event always has the days to its next occurrence in rip; most events have none.
    std::vector<Event*> candidates;
    for (Event& event : events) {
        event.calendar.reset();
        if (event.repeatDays > 0)
            candidates.push_back(&event);
    }
    // A few statements for the whole list: a statement of each lookup would be a read transaction
    // of each, and so a check of the file's first page for every event.
    constexpr std::size_t chunk = 100;
    for (std::size_t first = 0; first < candidates.size(); first += chunk) {
        const std::size_t count = std::min(chunk, candidates.size() - first);
        QByteArray sql = "SELECT event_id, unit, count, day FROM vant_calendar_repeat WHERE event_id IN (";
        for (std::size_t i = 0; i < count; ++i)
            sql += (i ? ",:e" : ":e") + QByteArray::number(qulonglong(i));
        sql += ')';
        Statement rows = database_.prepare(sql.constData());
        QHash<qint64, Event*> byId;
        for (std::size_t i = 0; i < count; ++i) {
            Event* event = candidates[first + i];
            rows.bind((":e" + QByteArray::number(qulonglong(i))).constData(), event->id);
            byId.insert(event->id, event);
        }
        while (rows.step()) {
            if (Event* event = byId.value(rows.integer(0)))
                event->calendar = readRepeat(rows, 1);
        }
    }
}

QStringList CalendarRepeats::faults() const {
    QStringList faults;
    if (!exists())
        return faults;
    Statement rows = database_.prepare("SELECT r.event_id, r.unit, r.count, r.day, d.ID, d.scadenza, d.rip"
                                       " FROM vant_calendar_repeat AS r LEFT JOIN dati AS d ON d.ID = r.event_id"
                                       " ORDER BY r.event_id");
    while (rows.step()) {
        const qint64 id = rows.integer(0);
        const std::optional<CalendarRepeat> repeat = readRepeat(rows, 1);
        if (!repeat) {
            faults << QStringLiteral("vant_calendar_repeat: la ripetizione dell'evento %1 non si legge "
                                     "(unità «%2», numero %3, giorno %4).")
                          .arg(id)
                          .arg(rows.text(1))
                          .arg(rows.integer(2))
                          .arg(rows.integer(3));
            continue;
        }
        if (rows.isNull(4)) {
            faults << QStringLiteral("vant_calendar_repeat: una ripetizione per l'evento %1, che non c'è.").arg(id);
            continue;
        }
        const QDate due = fromDayNumber(rows.integer(5));
        const qint64 expected = daysToNextOccurrence(due, *repeat);
        if (rows.integer(6) != expected)
            faults << QStringLiteral("Evento %1: rip %2, ma la prossima ripetizione (%3) è tra %4 giorni.")
                          .arg(id)
                          .arg(rows.integer(6))
                          .arg(repeatText(rows.integer(6), repeat))
                          .arg(expected);
    }
    return faults;
}

QString CalendarRepeats::unitName(RepeatUnit unit) {
    return unit == RepeatUnit::Years ? QStringLiteral("years") : QStringLiteral("months");
}

std::optional<RepeatUnit> CalendarRepeats::unitNamed(const QString& name) {
    if (name == u"months")
        return RepeatUnit::Months;
    if (name == u"years")
        return RepeatUnit::Years;
    return std::nullopt;
}

} // namespace vant
