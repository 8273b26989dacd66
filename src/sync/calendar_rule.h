#pragma once

#include "core/calendar_repeat.h"

#include <QByteArray>
#include <QDate>

namespace vant {

// The RRULE value (RFC 5545) of an event due on due that repeats by months or years: the due
// date's day of the month, or, for a day past the 28th, "that day or the month's last"
// (BYMONTHDAY=28,...,day;BYSETPOS=-1), which a rule of BYMONTHDAY alone would skip in the
// shorter months. Never a number of days.
QByteArray calendarRuleText(QDate due, const CalendarRepeat& repeat);

} // namespace vant
