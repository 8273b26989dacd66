#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace vant {

// Days are stored as whole numbers of days since 30 December 1899 (day 0).
qint64 toDayNumber(QDate date);
// Every day number reads as a date, so that a book written by another program always lists: one
// beyond the days that QDate holds (about two billion years either way) reads as the nearer end.
QDate fromDayNumber(qint64 day);

// The first and last day numbers that read as dates of their own.
inline constexpr qint64 firstReadableDay = -784352989898;
inline constexpr qint64 lastReadableDay = 784351602345;

// The years a due date may fall in.
inline constexpr int minimumYear = 100;
inline constexpr int maximumYear = 9999;
bool isStorableDay(QDate date);

// Whether a date's year is one of 1 to 9999, those that take four digits: the only ones that the
// exports can write.
inline constexpr int firstFourDigitYear = 1;
inline constexpr int lastFourDigitYear = 9999;
bool hasFourDigitYear(QDate date);

// "dd/mm/yyyy", the form a date takes on the screen and in print. A year outside 1..9999 takes
// as many digits as it needs, and a minus sign before the common era ("02/02/-0839").
QString screenDate(QDate date);
// The day of a screenDate text, any year included; nothing when it is not one.
std::optional<QDate> parseScreenDate(const QString& text);

} // namespace vant
