#include "tools/vant-db/export_format.h"

#include "core/day_number.h"
#include "core/error.h"

namespace vant {

QString exportDate(qint64 eventId, QDate date, const QString& separator) {
    if (!hasFourDigitYear(date))
        throw Error(ErrorNumber::invalidValue,
                    QStringLiteral("L'evento %1 ha una data che non si può esportare.").arg(eventId));
    const QChar zero(u'0');
    return QStringLiteral("%1%2%3%4%5")
        .arg(date.year(), 4, 10, zero)
        .arg(separator)
        .arg(date.month(), 2, 10, zero)
        .arg(separator)
        .arg(date.day(), 2, 10, zero);
}

} // namespace vant
