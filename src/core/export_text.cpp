#include "core/export_text.h"

#include "core/day_number.h"
#include "core/error.h"

#include <charconv>

namespace vant {

void checkExportDate(qint64 eventId, QDate date) {
    if (!hasFourDigitYear(date))
        throw Error(ErrorNumber::invalidValue,
                    QStringLiteral("L'evento %1 ha una data che non si può esportare.").arg(eventId));
}

void appendDateDigits(QByteArray& text, QDate date, char separator) {
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    char digits[10];
    char* end = digits;
    *end++ = char('0' + year / 1000);
    *end++ = char('0' + year / 100 % 10);
    *end++ = char('0' + year / 10 % 10);
    *end++ = char('0' + year % 10);
    if (separator != 0)
        *end++ = separator;
    *end++ = char('0' + month / 10);
    *end++ = char('0' + month % 10);
    if (separator != 0)
        *end++ = separator;
    *end++ = char('0' + day / 10);
    *end++ = char('0' + day % 10);
    text.append(digits, end - digits);
}

void appendExportDate(QByteArray& text, qint64 eventId, QDate date, char separator) {
    checkExportDate(eventId, date);
    appendDateDigits(text, date, separator);
}

QByteArray exportUtf8(const QString& text) {
    QString whole;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            if (whole.isNull())
                whole = text;
            whole[i] = QChar::ReplacementCharacter;
        }
    }
    return (whole.isNull() ? text : whole).toUtf8();
}

void appendNumber(QByteArray& text, qint64 number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, result.ptr - digits);
}

} // namespace vant
