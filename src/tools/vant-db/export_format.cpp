#include "tools/vant-db/export_format.h"

#include "core/day_number.h"
#include "core/error.h"

namespace vant {

QString exportDate(qint64 eventId, QDate date, const QString& separator) {
    if (!hasFourDigitYear(date))
        throw Error(ErrorNumber::invalidValue,
                    QStringLiteral("L'evento %1 ha una data che non si può esportare.").arg(eventId));
    // Digit by digit: a million dates through QString::arg take seconds.
    const auto appendDigits = [](QString& text, int value, int digits) {
        for (int place = digits - 1; place >= 0; --place) {
            int divisor = 1;
            for (int i = 0; i < place; ++i)
                divisor *= 10;
            text += QChar(u'0' + (value / divisor) % 10);
        }
    };
    QString text;
    text.reserve(8 + 2 * separator.size());
    appendDigits(text, date.year(), 4);
    text += separator;
    appendDigits(text, date.month(), 2);
    text += separator;
    appendDigits(text, date.day(), 2);
    return text;
}

} // namespace vant
