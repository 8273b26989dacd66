#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace vant {

// The unit of a repeat interval. Days are what `rip` holds; months and years repeat on a day of
// the month, as deadlines do, whatever the lengths of the months between.
enum class RepeatUnit { Days, Months, Years };

// An event that repeats every count months or years on dayOfMonth (1 to 31), or on the month's
// last day when the month is shorter. Its month is the due date's: a yearly event keeps its month.
struct CalendarRepeat {
    RepeatUnit unit = RepeatUnit::Months;
    int count = 1;
    int dayOfMonth = 1;

    friend bool operator==(const CalendarRepeat&, const CalendarRepeat&) = default;
};

// The repetition of a due date with its own day of the month, count months or years on.
CalendarRepeat calendarRepeatFrom(QDate due, RepeatUnit unit, int count);

// The months one step of the rule moves on; 0 for a rule of days.
qint64 monthsPerStep(const CalendarRepeat& repeat);

// The occurrence after due: count months or years on, on the rule's day or the month's last day.
// Invalid when the rule does not repeat (a count of 0 or less, or a unit of days).
QDate nextOccurrence(QDate due, const CalendarRepeat& repeat);
// The first occurrence on or after day, whole steps on from due, computed at once however many
// steps lie between (a book unopened for years). due itself when it is on or after day, or when
// the rule does not repeat.
QDate occurrenceOnOrAfter(QDate due, const CalendarRepeat& repeat, QDate day);
// The days from due to its next occurrence: what `rip` holds for such an event, so that every
// query on `scadenza + rip` finds it on its day. 0 when the rule does not repeat.
qint64 daysToNextOccurrence(QDate due, const CalendarRepeat& repeat);

// The interval as the lists and the print show it: the days ("7") or the count with its unit
// ("1 mese", "3 mesi", "1 anno", "2 anni").
QString repeatText(qint64 repeatDays, const std::optional<CalendarRepeat>& repeat);

// The unit's name in the panel's drop-down: "gg.", "mesi", "anni".
QString unitLabel(RepeatUnit unit);

} // namespace vant
