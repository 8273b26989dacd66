#pragma once

#include "print/line_printer.h"
#include "print/print_layout.h"

#include <functional>

namespace vant {

// The printed list: the heading, an empty line, the header line, then one line per row of the
// list. Rows are asked for a page at a time, as their cell texts.
class PrintedList final : public LineSource {
public:
    // The cell texts of rows first to first + count - 1.
    using RowCells = std::function<std::vector<QStringList>(qint64 first, qint64 count)>;

    PrintedList(QDate today, const QString& title, const QVector<PrintColumn>& columns, qint64 rowCount, RowCells rows);

    qint64 lineCount() const override { return headLines + rowCount_; }
    QStringList lines(qint64 first, qint64 count) const override;

private:
    static constexpr qint64 headLines = 3;

    PrintLayout layout_;
    QStringList head_;
    qint64 rowCount_;
    RowCells rows_;
};

} // namespace vant
