#include "print/qt_line_printer.h"

#include "store/db_error.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vant {

namespace {

const QString printerFamily = QStringLiteral("Fixedsys");
constexpr int printerPointSize = 9;

[[noreturn]] void throwPrinterError(const QString& description) {
    throw DbError(error_number::printer, description);
}

} // namespace

QtLinePrinter::QtLinePrinter()
    : printer_(QPrinter::HighResolution) {}

bool QtLinePrinter::choosePrinter(QWidget* parent) {
    // Set before the dialog so that it shows, and keeps, the orientation the lines need.
    printer_.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer_, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtLinePrinter::printToPdf(const QString& path) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(path);
    printer_.setPageOrientation(QPageLayout::Landscape);
}

QFont QtLinePrinter::listFont() {
    QFont font = QFontDatabase::families().contains(printerFamily)
                     ? QFont(printerFamily)
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(printerPointSize);
    // The columns line up only when every character is as wide as the others.
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void QtLinePrinter::printLines(const QStringList& lines) {
    if (lines.isEmpty())
        return;

    const QFont font = listFont();
    const QFontMetricsF metrics(font, &printer_);
    const qreal pageHeight = printer_.pageRect(QPrinter::DevicePixel).height();
    const qreal lineSpacing = metrics.lineSpacing();
    // A line fits when its full height is on the page; a page holds at least one line.
    const qsizetype linesPerPage =
        std::max<qsizetype>(1, 1 + static_cast<qsizetype>(std::floor((pageHeight - metrics.height()) / lineSpacing)));
    const int pageCount = static_cast<int>((lines.size() + linesPerPage - 1) / linesPerPage);

    // Qt leaves the page range, the page order and, where the output cannot make them itself
    // (a PDF file), the copies to the application.
    const QPageRanges ranges = printer_.pageRanges();
    const bool rangeChosen = printer_.printRange() == QPrinter::PageRange && !ranges.isEmpty();
    std::vector<int> pages;
    for (int page = 1; page <= pageCount; ++page)
        if (!rangeChosen || ranges.contains(page))
            pages.push_back(page);
    if (pages.empty())
        return;
    if (printer_.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    const int copies = printer_.supportsMultipleCopies() ? 1 : std::max(1, printer_.copyCount());
    std::vector<int> sequence;
    for (int copy = 0; copy < copies && printer_.collateCopies(); ++copy)
        sequence.insert(sequence.end(), pages.begin(), pages.end());
    for (std::size_t i = 0; i < pages.size() && !printer_.collateCopies(); ++i)
        sequence.insert(sequence.end(), static_cast<std::size_t>(copies), pages[i]);

    QPainter painter;
    if (!painter.begin(&printer_))
        throwPrinterError(QStringLiteral("Impossibile avviare la stampa."));
    painter.setFont(font);

    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (i > 0 && !printer_.newPage())
            throwPrinterError(QStringLiteral("Impossibile passare alla pagina successiva."));
        const qsizetype first = (sequence[i] - 1) * linesPerPage;
        const qsizetype last = std::min(lines.size(), first + linesPerPage);
        for (qsizetype line = first; line < last; ++line)
            painter.drawText(QPointF(0, (line - first) * lineSpacing + metrics.ascent()), lines.at(line));
    }

    if (!painter.end())
        throwPrinterError(QStringLiteral("Impossibile completare la stampa."));
}

} // namespace vant
