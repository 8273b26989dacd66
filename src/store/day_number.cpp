#include "store/day_number.h"

namespace vant {

namespace {
const QDate dayZero(1899, 12, 30);
}

qint64 toDayNumber(QDate date) {
    return dayZero.daysTo(date);
}

QDate fromDayNumber(qint64 day) {
    return dayZero.addDays(day);
}

bool isStorableDay(QDate date) {
    return date.isValid() && date.year() >= minimumYear && date.year() <= maximumYear;
}

QString statementDate(QDate date) {
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

QString screenDate(QDate date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<QDate> parseScreenDate(const QString& text) {
    const QDate date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace vant
