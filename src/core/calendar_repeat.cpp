#include "core/calendar_repeat.h"

#include <algorithm>

namespace vant {

namespace {

// The occurrence months after due's own month. Only for due dates of the common era, which are
// the only ones a book stores (see isStorableDay); a month beyond what QDate holds is invalid.
QDate occurrenceInMonth(QDate due, const CalendarRepeat& repeat, qint64 months) {
    const qint64 monthIndex = qint64(due.year()) * 12 + (due.month() - 1) + months;
    const qint64 year = monthIndex / 12;
    if (year < 1 || year > 1000000)
        return {};
    const int month = int(monthIndex % 12) + 1;
    const QDate first(int(year), month, 1);
    return QDate(int(year), month, std::clamp(repeat.dayOfMonth, 1, first.daysInMonth()));
}

bool repeats(const CalendarRepeat& repeat) {
    return repeat.count > 0 && repeat.unit != RepeatUnit::Days;
}

} // namespace

CalendarRepeat calendarRepeatFrom(QDate due, RepeatUnit unit, int count) {
    return CalendarRepeat{unit, count, due.isValid() ? due.day() : 1};
}

qint64 monthsPerStep(const CalendarRepeat& repeat) {
    switch (repeat.unit) {
    case RepeatUnit::Days:
        break;
    case RepeatUnit::Months:
        return repeat.count;
    case RepeatUnit::Years:
        return qint64(repeat.count) * 12;
    }
    return 0;
}

QDate nextOccurrence(QDate due, const CalendarRepeat& repeat) {
    if (!repeats(repeat) || !due.isValid() || due.year() < 1)
        return {};
    return occurrenceInMonth(due, repeat, monthsPerStep(repeat));
}

QDate occurrenceOnOrAfter(QDate due, const CalendarRepeat& repeat, QDate day) {
    if (!repeats(repeat) || !due.isValid() || due.year() < 1 || due >= day)
        return due;
    const qint64 step = monthsPerStep(repeat);
    const qint64 monthsBetween = (qint64(day.year()) - due.year()) * 12 + (day.month() - due.month());
    // Each occurrence lies in its own month: the one of the last whole step at or before day's
    // month is the first on or after day unless it falls earlier in that month.
    const qint64 steps = std::max<qint64>(1, monthsBetween / step);
    const QDate candidate = occurrenceInMonth(due, repeat, steps * step);
    if (!candidate.isValid() || candidate >= day)
        return candidate;
    return occurrenceInMonth(due, repeat, (steps + 1) * step);
}

qint64 daysToNextOccurrence(QDate due, const CalendarRepeat& repeat) {
    const QDate next = nextOccurrence(due, repeat);
    return next.isValid() ? due.daysTo(next) : 0;
}

QString repeatText(qint64 repeatDays, const std::optional<CalendarRepeat>& repeat) {
    if (!repeat || !repeats(*repeat))
        return QString::number(repeatDays);
    const bool one = repeat->count == 1;
    const QString unit = repeat->unit == RepeatUnit::Months ? (one ? QStringLiteral("mese") : QStringLiteral("mesi"))
                                                            : (one ? QStringLiteral("anno") : QStringLiteral("anni"));
    return QString::number(repeat->count) + u' ' + unit;
}

QString unitLabel(RepeatUnit unit) {
    switch (unit) {
    case RepeatUnit::Days:
        break;
    case RepeatUnit::Months:
        return QStringLiteral("mesi");
    case RepeatUnit::Years:
        return QStringLiteral("anni");
    }
    return QStringLiteral("gg.");
}

} // namespace vant
