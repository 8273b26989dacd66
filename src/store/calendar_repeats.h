#pragma once

#include "core/calendar_repeat.h"
#include "core/event.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace vant {

class Database;

// The table vant_calendar_repeat beside `dati`: the unit, count and day of the month of each
// event that repeats by months or years. Such an event's `rip` holds the days to its next
// occurrence, so that every query on `dati` lists it on its day; this table says how it moves.
class CalendarRepeats {
public:
    explicit CalendarRepeats(const Database& database)
        : database_(database) {}

    static const char* createStatement();
    bool exists() const;
    // Makes the table where it is missing.
    void create() const;

    std::optional<CalendarRepeat> of(qint64 eventId) const;
    // Every row, by event ID: for the lists, which show each event's unit.
    QHash<qint64, CalendarRepeat> all() const;
    // Sets the event's rule, or removes it when it has none (it repeats by days then, or not at all).
    void write(qint64 eventId, const std::optional<CalendarRepeat>& repeat) const;
    void remove(qint64 eventId) const;

    // Gives events read from `dati` their rules.
    void attach(Event& event) const;
    void attach(std::vector<Event>& events) const;

    // What the table holds that does not stand: a row for no event, a value out of its range, an
    // event whose `rip` is not the days to its next occurrence. One line for each.
    QStringList faults() const;

    static QString unitName(RepeatUnit unit);
    static std::optional<RepeatUnit> unitNamed(const QString& name);

private:
    const Database& database_;
};

} // namespace vant
