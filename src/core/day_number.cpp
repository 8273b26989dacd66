#include "core/day_number.h"

#include <QRegularExpression>
#include <algorithm>

namespace vant {

namespace {
const QDate dayZero(1899, 12, 30);

void appendDigits(QChar*& out, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}
} // namespace

qint64 toDayNumber(QDate date) {
    return dayZero.daysTo(date);
}

QDate fromDayNumber(qint64 day) {
    return dayZero.addDays(std::clamp(day, firstReadableDay, lastReadableDay));
}

bool isStorableDay(QDate date) {
    return date.isValid() && date.year() >= minimumYear && date.year() <= maximumYear;
}

bool hasFourDigitYear(QDate date) {
    return date.isValid() && date.year() >= firstFourDigitYear && date.year() <= lastFourDigitYear;
}

QString screenDate(QDate date) {
    // Written by hand: lists and print-outs format one date a row, and QDate::toString parses its
    // pattern every time.
    if (!isStorableDay(date))
        return date.toString(QStringLiteral("dd/MM/yyyy"));
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    QString text(10, Qt::Uninitialized);
    QChar* out = text.data();
    appendDigits(out, day, 2);
    *out++ = u'/';
    appendDigits(out, month, 2);
    *out++ = u'/';
    appendDigits(out, year, 4);
    return text;
}

std::optional<QDate> parseScreenDate(const QString& text) {
    // QDate::fromString reads four-digit years only; a date node of a book that another program
    // wrote may show any year.
    static const QRegularExpression pattern(QStringLiteral(R"(^([0-9]{2})/([0-9]{2})/(-?[0-9]{4,10})\z)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int year = match.captured(3).toInt(&ok);
    const QDate date(year, match.captured(2).toInt(), match.captured(1).toInt());
    if (!ok || !date.isValid())
        return std::nullopt;
    return date;
}

} // namespace vant
