#include "ui/main_window/panel_input.h"
#include "store/day_number.h"
namespace vant {
std::optional<QDate> readDueDate(const QString& t) { auto d = QDate::fromString(t.trimmed(), "dd/MM/yyyy"); if (!d.isValid()) return std::nullopt; return d; }
std::optional<qint64> readInterval(const QString& t, QDate) { bool ok; qint64 v = t.trimmed().toLongLong(&ok); if (!ok) return std::nullopt; return v; }
}
