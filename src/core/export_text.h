#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace vant {

// The pieces of an event that the files made of events (the exports, the calendar resources of
// the sync) write octet by octet: a million events through QString::arg take seconds.

// Throws Error for a date of the event whose year is outside 1 to 9999, which no file can hold.
void checkExportDate(qint64 eventId, QDate date);
// A date in four-digit year, month and day, joined by separator, appended to text; its year is
// one of 1 to 9999.
void appendDateDigits(QByteArray& text, QDate date, char separator = 0);
// Both: the date of the event checked, then appended.
void appendExportDate(QByteArray& text, qint64 eventId, QDate date, char separator = 0);
// A text in UTF-8, a lone surrogate as the replacement character (QString::toUtf8 makes it "?").
QByteArray exportUtf8(const QString& text);
// A number in decimal digits, appended to text.
void appendNumber(QByteArray& text, qint64 number);

} // namespace vant
