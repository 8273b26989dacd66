#include "print/qt_line_printer.h"

#include "core/error.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QRawFont>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vant {

namespace {

const QString printerFamily = QStringLiteral("Fixedsys");
constexpr int printerPointSize = 9;

[[noreturn]] void throwPrinterError(const QString& description) {
    throw Error(ErrorNumber::printer, description);
}

// The pages to print, in order: Qt leaves the page range, the page order and, where the output
// cannot make them itself (a PDF file), the copies to the application.
std::vector<int> pageSequence(const QPrinter& printer, int pageCount) {
    const QPageRanges ranges = printer.pageRanges();
    const bool rangeChosen = printer.printRange() == QPrinter::PageRange && !ranges.isEmpty();
    std::vector<int> pages;
    for (int page = 1; page <= pageCount; ++page)
        if (!rangeChosen || ranges.contains(page))
            pages.push_back(page);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    std::vector<int> sequence;
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy)
            sequence.insert(sequence.end(), pages.begin(), pages.end());
    } else {
        for (int page : pages)
            sequence.insert(sequence.end(), static_cast<std::size_t>(copies), page);
    }
    return sequence;
}

// Fixedsys where it can be drawn at a printer's resolution: the system's, or else Wine's from
// Debian's fonts-wine. Wine's is one bitmap of 15 pixels, which a printer cannot scale, so in
// practice the printer falls back to the system's fixed-pitch font.
bool usableFixedsys() {
    if (!QFontDatabase::hasFamily(printerFamily))
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/fixedsys.ttf"));
    return QFontDatabase::hasFamily(printerFamily) && QFontDatabase::isSmoothlyScalable(printerFamily);
}

// Draws a line of the fixed-pitch font as a run of its glyphs, one advance after another: the
// text is not shaped again for every line, which costs a long list as much as the PDF itself. A
// line with a character that the font lacks is drawn as text, which finds it in another font.
class LineDrawer {
public:
    explicit LineDrawer(const QFont& font)
        : font_(QRawFont::fromFont(font)) {}

    void draw(QPainter& painter, QPointF baseline, const QString& line) const {
        if (!font_.isValid() || line.isEmpty()) {
            painter.drawText(baseline, line);
            return;
        }
        const QList<quint32> glyphs = font_.glyphIndexesForString(line);
        if (glyphs.size() != line.size() || std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end()) {
            painter.drawText(baseline, line);
            return;
        }
        const QList<QPointF> advances = font_.advancesForGlyphIndexes(glyphs);
        QList<QPointF> positions;
        positions.reserve(advances.size());
        QPointF position;
        for (const QPointF& advance : advances) {
            positions.append(position);
            position += advance;
        }
        QGlyphRun run;
        run.setRawFont(font_);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.drawGlyphRun(baseline, run);
    }

private:
    QRawFont font_;
};

// A job that goes to a file is written beside it under a name of its own and takes the file's name
// only when whole: a job stopped or failed halfway leaves no partial file, and a file that was
// there before stays as it was.
class WholeFileOutput {
public:
    explicit WholeFileOutput(QPrinter& printer)
        : printer_(printer)
        , target_(printer.outputFileName()) {
        if (target_.isEmpty())
            return;
        QTemporaryFile temporary(target_ + QStringLiteral(".XXXXXX"));
        temporary.setAutoRemove(false);
        // Where none can be made, the printer fails to start on the name as it would on the file's.
        partial_ = temporary.open() ? temporary.fileName() : target_ + QStringLiteral(".partial");
        temporary.close();
        printer_.setOutputFileName(partial_);
    }
    ~WholeFileOutput() {
        if (target_.isEmpty())
            return;
        if (!committed_)
            QFile::remove(partial_);
        printer_.setOutputFileName(target_);
    }
    WholeFileOutput(const WholeFileOutput&) = delete;
    WholeFileOutput& operator=(const WholeFileOutput&) = delete;

    // The finished job takes the file's name, in one step.
    void commit() {
        if (target_.isEmpty())
            return;
        const QFileDevice::Permissions permissions =
            QFile::exists(target_)
                ? QFile::permissions(target_)
                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QFile::setPermissions(partial_, permissions);
        if (std::rename(QFile::encodeName(partial_).constData(), QFile::encodeName(target_).constData()) != 0)
            throwPrinterError(QStringLiteral("Impossibile completare la stampa."));
        committed_ = true;
    }

private:
    QPrinter& printer_;
    QString target_;
    QString partial_;
    bool committed_ = false;
};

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
    static const bool fixedsysThere = usableFixedsys();
    QFont font = fixedsysThere ? QFont(printerFamily) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(printerPointSize);
    // The columns line up only when every character is as wide as the others.
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

bool QtLinePrinter::print(const LineSource& source, const PrintProgress& progress) {
    const qint64 lineCount = source.lineCount();
    if (lineCount == 0)
        return true;

    const QFont font = listFont();
    const QFontMetricsF metrics(font, &printer_);
    const qreal pageHeight = printer_.pageRect(QPrinter::DevicePixel).height();
    const qreal lineSpacing = metrics.lineSpacing();
    // A line fits when its full height is on the page; a page holds at least one line.
    const qint64 linesPerPage =
        std::max<qint64>(1, 1 + static_cast<qint64>(std::floor((pageHeight - metrics.height()) / lineSpacing)));
    const int pageCount = static_cast<int>((lineCount + linesPerPage - 1) / linesPerPage);
    const std::vector<int> sequence = pageSequence(printer_, pageCount);
    if (sequence.empty())
        return true;

    WholeFileOutput output(printer_);
    QPainter painter;
    if (!painter.begin(&printer_))
        throwPrinterError(QStringLiteral("Impossibile avviare la stampa."));
    painter.setFont(font);
    const LineDrawer lineDrawer(QFont(font, &printer_));

    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (i > 0 && !printer_.newPage())
            throwPrinterError(QStringLiteral("Impossibile passare alla pagina successiva."));
        const QStringList lines = source.lines((sequence[i] - 1) * linesPerPage, linesPerPage);
        for (qsizetype line = 0; line < lines.size(); ++line)
            lineDrawer.draw(painter, QPointF(0, line * lineSpacing + metrics.ascent()), lines.at(line));
        if (progress && !progress(static_cast<int>(i) + 1, static_cast<int>(sequence.size()))) {
            // What was not yet sent to the printer is dropped.
            printer_.abort();
            painter.end();
            return false;
        }
    }

    if (!painter.end())
        throwPrinterError(QStringLiteral("Impossibile completare la stampa."));
    output.commit();
    return true;
}

} // namespace vant
