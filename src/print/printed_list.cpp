#include "print/printed_list.h"

#include <algorithm>

namespace vant {

PrintedList::PrintedList(QDate today, const QString& title, const QVector<PrintColumn>& columns, qint64 rowCount,
                         RowCells rows)
    : layout_(columns)
    , head_{PrintLayout::heading(today, title), QString(), layout_.headerLine()}
    , rowCount_(rowCount)
    , rows_(std::move(rows)) {}

QStringList PrintedList::lines(qint64 first, qint64 count) const {
    const qint64 end = std::min(lineCount(), first + count);
    QStringList out;
    out.reserve(std::max<qint64>(0, end - first));
    qint64 line = std::max<qint64>(0, first);
    for (; line < end && line < headLines; ++line)
        out.append(head_.at(line));
    if (line < end) {
        for (const QStringList& cells : rows_(line - headLines, end - line))
            out.append(layout_.rowLine(cells));
    }
    return out;
}

} // namespace vant
