#include "sync/calendar_rule.h"

namespace vant {

namespace {

// The days of the month the rule takes: the day itself, or from the 28th to it, the last that
// the month has.
QByteArray monthDays(int day) {
    if (day <= 28)
        return "BYMONTHDAY=" + QByteArray::number(day);
    QByteArray days = "BYMONTHDAY=28";
    for (int d = 29; d <= day; ++d)
        days += ',' + QByteArray::number(d);
    return days + ";BYSETPOS=-1";
}

} // namespace

QByteArray calendarRuleText(QDate due, const CalendarRepeat& repeat) {
    const QByteArray interval = ";INTERVAL=" + QByteArray::number(repeat.count);
    if (repeat.unit == RepeatUnit::Years) {
        QByteArray rule = "FREQ=YEARLY" + interval;
        // Only a day that some year's month lacks needs saying: 29 February.
        if (repeat.dayOfMonth > QDate(2001, due.month(), 1).daysInMonth())
            rule += ";BYMONTH=" + QByteArray::number(due.month()) + ';' + monthDays(repeat.dayOfMonth);
        return rule;
    }
    return "FREQ=MONTHLY" + interval + ';' + monthDays(repeat.dayOfMonth);
}

} // namespace vant
