#pragma once

#include "core/calendar_repeat.h"

#include <QDate>
#include <QString>
#include <optional>

namespace vant {

// One event of the book: a due date, a repeat interval in days (0 for none) and a text.
struct Event {
    qint64 id = 0; // given by the store; 0 for an event not stored yet
    QDate due;
    qint64 repeatDays = 0;
    QString text;
    std::optional<QDate> lastMoved; // the day the roll-forward last moved it
    // Set for an event that repeats by months or years; repeatDays then holds the days from the
    // due date to its next occurrence.
    std::optional<CalendarRepeat> calendar{};

    // The day the event falls due again.
    QDate nextRepetition() const { return due.addDays(repeatDays); }
    // The first day on or after day that whole intervals reach from the due date: where the
    // roll-forward, run on each day of the repetition, would have taken a repeating event. The due
    // date itself when that is on or after day, or when the event does not repeat.
    QDate repetitionOnOrAfter(QDate day) const {
        if (calendar)
            return occurrenceOnOrAfter(due, *calendar, day);
        if (repeatDays <= 0 || due >= day)
            return due;
        return due.addDays((due.daysTo(day) + repeatDays - 1) / repeatDays * repeatDays);
    }

    // The interval the event takes on the due date moved to: the days to its next occurrence for
    // one that repeats by the calendar, its days otherwise.
    qint64 repeatDaysFrom(QDate newDue) const {
        return calendar ? daysToNextOccurrence(newDue, *calendar) : repeatDays;
    }

    friend bool operator==(const Event&, const Event&) = default;
};

} // namespace vant
