#include "print/print_layout.h"
namespace vant {
QStringList printedListLines(QDate, const QString&, const QVector<PrintColumn>&, const std::vector<QStringList>&) { return {}; }
}
