#pragma once

#include "core/event.h"

#include <QDate>
#include <QString>
#include <optional>
#include <variant>

namespace vant {

// Reads a due date typed in the edit panel, as an Italian user writes it: day first with "/",
// "-" or "." between the numbers and a two- or four-digit year, the ISO form yyyy-mm-dd, or a
// day with an Italian month name ("5 marzo 2027", "5 mar 2027"). A day and month without a year
// ("5/3", "5 marzo") fall in currentYear. A time of day after the date is allowed and dropped.
// Nothing when the text is no real, storable date.
std::optional<QDate> readDueDate(const QString& text, int currentYear);

// Reads the repeat interval typed in the edit panel: a whole number of days, 0 or more, with an
// optional sign and blanks around it. Nothing when the text is no such number, when it is
// negative, or when it takes the due date outside the storable days (also nothing for an
// invalid due date).
std::optional<qint64> readRepeatDays(const QString& text, QDate dueDate);

// Reads the interval typed with a unit of months or years: the same whole number as for days, 0
// (no repetition) or more, on the due date's day of the month. Nothing when readRepeatDays refuses
// it, or when its next occurrence falls outside the storable days.
std::optional<CalendarRepeat> readCalendarRepeat(const QString& text, RepeatUnit unit, QDate dueDate);

// A save that keeps the loaded event's due date keeps its day of the month too: an event of the
// 31st that stands on 30/04 goes on to 31/05, not to 30/05.
void keepDayOfMonth(Event& saved, const Event& loaded);

// The three boxes of the edit panel, as typed, and the unit beside the interval.
struct TypedEvent {
    QString dueDate;
    QString repeatDays;
    QString text;
    RepeatUnit unit = RepeatUnit::Days;
};

// The boxes that a save reads a value from.
enum class TypedField { DueDate, RepeatDays };

// Why a save is refused: the message the user is shown, and the box to mend.
struct SaveRefusal {
    TypedField field;
    QString message;
};

// The event that a save of the typed boxes adds or changes (its ID 0), or why the save is
// refused: a due date that is no date, or not after today, before an interval that is no valid
// one. The text is saved as typed, whatever it holds; a date without a year is of today's year.
std::variant<Event, SaveRefusal> checkSave(const TypedEvent& typed, QDate today);

} // namespace vant
