#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace vant {

// Days are stored as whole numbers of days since 30 December 1899 (day 0).
qint64 toDayNumber(QDate date);
QDate fromDayNumber(qint64 day);

// The years a due date may fall in.
inline constexpr int minimumYear = 100;
inline constexpr int maximumYear = 9999;
bool isStorableDay(QDate date);

// "dd/mm/yyyy", the form a date takes on the screen and in print.
QString screenDate(QDate date);
// The day of a "dd/mm/yyyy" text; nothing when it is not one.
std::optional<QDate> parseScreenDate(const QString& text);

} // namespace vant
