#include "print/print_layout.h"
#include "print/qt_line_printer.h"
#include "store/db_error.h"

#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <optional>

Q_DECLARE_METATYPE(QVector<vant::PrintColumn>)
Q_DECLARE_METATYPE(std::vector<QStringList>)

namespace {

QString blanks(int count) {
    return QString(count, QLatin1Char(' '));
}

const QVector<vant::PrintColumn> storedColumns = {{QString(), 0},
                                                  {QStringLiteral("Scadenza"), 1050},
                                                  {QStringLiteral("Rip."), 600},
                                                  {QStringLiteral("Evento"), 7000}};

// Output of a poppler tool, or nothing when it could not run or failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page of a PDF file, its lines squeezed and blank lines left out.
std::optional<QList<QStringList>> pdfPages(const QString& path) {
    const std::optional<QString> text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
    if (!text)
        return std::nullopt;
    QStringList chunks = text->split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, so the last chunk is what follows the last page.
    if (!chunks.isEmpty() && chunks.last().trimmed().isEmpty())
        chunks.removeLast();
    QList<QStringList> pages;
    for (const QString& chunk : chunks) {
        QStringList lines;
        for (const QString& line : chunk.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines.append(line.simplified());
        pages.append(lines);
    }
    return pages;
}

// The printed list of the stored events with as many rows as asked; each event text fills its
// column and ends with a mark, so a line cut at the right margin shows.
QStringList longList(int rows) {
    std::vector<QStringList> table;
    for (int i = 1; i <= rows; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        table.push_back({number, QStringLiteral("05/03/2003"), QString::number(i % 31),
                         QStringLiteral("Evento") + number + QString(73, QLatin1Char('-')) + QStringLiteral("FINE")});
    }
    return vant::printedListLines(QDate(2003, 6, 10), QStringLiteral("Lista Eventi Memorizzati"), storedColumns, table);
}

QStringList squeezedNonBlank(const QStringList& lines) {
    QStringList result;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            result.append(line.simplified());
    return result;
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
    void printsEveryLineOnLandscapePages();
    void printsOnlyTheChosenPages_data();
    void printsOnlyTheChosenPages();
    void printsCopiesInTheChosenOrder_data();
    void printsCopiesInTheChosenOrder();
    void failingStartThrows();
    void listFontIsFixedPitch();
    void dialogIsLandscapeAndCancelPrintsNothing();

private:
    QTemporaryDir dir_;
};

void TestPrint::layout_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVector<vant::PrintColumn>>("headers");
    QTest::addColumn<std::vector<QStringList>>("rows");
    QTest::addColumn<QStringList>("expected");

    const QDate june10(2003, 6, 10);
    const QString stored = QStringLiteral("Lista Eventi Memorizzati");
    const QString storedHeader = "Scadenza" + blanks(5) + "Rip." + blanks(4) + "Evento" + blanks(82);

    QTest::newRow("stored events, hidden ID left out, rip rounds 6.5 and 5.5 to 6")
        << june10 << stored << storedColumns
        << std::vector<QStringList>{{"12", "05/03/2003", "7", "ten chars!"}, {"13", "31/12/2003", "30", "x"}}
        << QStringList{"10/06/2003 - Lista Eventi Memorizzati", "", storedHeader,
                       "05/03/2003" + blanks(3) + "7" + blanks(6) + "ten chars!" + blanks(78),
                       "31/12/2003" + blanks(3) + "30" + blanks(6) + "x" + blanks(86)};

    QTest::newRow("empty list is heading, empty line and header line")
        << QDate(2003, 3, 5) << stored << storedColumns << std::vector<QStringList>{}
        << QStringList{"05/03/2003 - Lista Eventi Memorizzati", "", storedHeader};

    QTest::newRow("short row prints its missing cells empty")
        << june10 << stored << storedColumns << std::vector<QStringList>{{"12", "05/03/2003"}}
        << QStringList{"10/06/2003 - Lista Eventi Memorizzati", "", storedHeader,
                       "05/03/2003" + blanks(3) + blanks(8) + blanks(88)};

    const QString longText = QString(99, QLatin1Char('a')) + QString(51, QLatin1Char('b'));
    QTest::newRow("today's view cuts a long text to 99 characters and a blank")
        << june10 << QStringLiteral("Lista Eventi Odierni - 10 giugno 2003")
        << QVector<vant::PrintColumn>{{QStringLiteral("Evento"), 8000}}
        << std::vector<QStringList>{{longText}, {QStringLiteral("Bollo auto")}}
        << QStringList{"10/06/2003 - Lista Eventi Odierni - 10 giugno 2003", "", "Evento" + blanks(94),
                       QString(99, QLatin1Char('a')) + blanks(1), "Bollo auto" + blanks(90)};

    QTest::newRow("date view prints the row text and its first sub-item")
        << june10 << QStringLiteral("Eventi del giorno")
        << QVector<vant::PrintColumn>{{QStringLiteral("Rip."), 600}, {QStringLiteral("Evento"), 7000}}
        << std::vector<QStringList>{{"7", "Pagare"}}
        << QStringList{"10/06/2003 - Eventi del giorno", "", "Rip." + blanks(4) + "Evento" + blanks(82),
                       "7" + blanks(6) + "Pagare" + blanks(82)};

    QTest::newRow("column widened to 1600 twips prints 20 wide")
        << june10 << stored << QVector<vant::PrintColumn>{{QString(), 0}, {QStringLiteral("Evento"), 1600}}
        << std::vector<QStringList>{{"1", "abcdefghijklmnopqrstuvwxy"}, {"2", "abc"}}
        << QStringList{"10/06/2003 - Lista Eventi Memorizzati", "", "Evento" + blanks(14),
                       "abcdefghijklmnopqrs" + blanks(1), "abc" + blanks(17)};

    QTest::newRow("emoji is cut whole and counts as one character")
        << june10 << stored << QVector<vant::PrintColumn>{{QString(), 0}, {QStringLiteral("Evento"), 1600}}
        << std::vector<QStringList>{{"1", QString(18, QLatin1Char('a')) + QStringLiteral("\U0001F382zz")},
                                    {"2", QStringLiteral("\U0001F382")}}
        << QStringList{"10/06/2003 - Lista Eventi Memorizzati", "", "Evento" + blanks(14),
                       QString(18, QLatin1Char('a')) + QStringLiteral("\U0001F382") + blanks(1),
                       QStringLiteral("\U0001F382") + blanks(19)};

    QTest::newRow("header wider than its column prints no blanks")
        << june10 << stored
        << QVector<vant::PrintColumn>{{QStringLiteral("Scadenza"), 400}, {QStringLiteral("Evento"), 800}}
        << std::vector<QStringList>{{"05/03/2003", "x"}}
        << QStringList{"10/06/2003 - Lista Eventi Memorizzati", "", "ScadenzaEvento" + blanks(4),
                       "05/0" + blanks(1) + "x" + blanks(9)};

    // 30 twips: cut and blanks below zero; 40: both round from a half to 0; 120: cut 0.5 -> 0, blanks 1.5 -> 2.
    QTest::newRow("columns narrower than a character print nothing of the cell")
        << june10 << stored
        << QVector<vant::PrintColumn>{{QString(), 0},
                                      {QStringLiteral("A"), 30},
                                      {QStringLiteral("B"), 40},
                                      {QStringLiteral("C"), 120},
                                      {QStringLiteral("Evento"), 800}}
        << std::vector<QStringList>{{"1", "abc", "def", "ghi", "x"}}
        << QStringList{"10/06/2003 - Lista Eventi Memorizzati", "", "ABC" + blanks(0) + "Evento" + blanks(4),
                       blanks(2) + "x" + blanks(9)};
}

void TestPrint::layout() {
    QFETCH(QDate, today);
    QFETCH(QString, title);
    QFETCH(QVector<vant::PrintColumn>, headers);
    QFETCH(std::vector<QStringList>, rows);
    QFETCH(QStringList, expected);

    QCOMPARE(vant::printedListLines(today, title, headers, rows), expected);
}

void TestPrint::printsEveryLineOnLandscapePages() {
    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("all.pdf"));
    const QStringList lines = longList(120);
    QCOMPARE(lines.size(), 123);

    vant::QtLinePrinter printer;
    printer.printToPdf(path);
    printer.printLines(lines);

    const std::optional<QString> info = runTool(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info, "pdfinfo failed");
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(*info);
    QVERIFY2(size.hasMatch(), qPrintable(*info));
    QVERIFY2(size.captured(1).toDouble() > size.captured(2).toDouble(), "pages are not landscape");

    const std::optional<QList<QStringList>> pages = pdfPages(path);
    QVERIFY2(pages, "pdftotext failed");
    QVERIFY2(pages->size() >= 2, qPrintable(QString::number(pages->size())));
    QVERIFY(info->contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages->size()))));
    QCOMPARE(pages->first().first(), QStringLiteral("10/06/2003 - Lista Eventi Memorizzati"));

    // Every line once, in order, whole up to its last column, and the header on the first page only.
    QStringList printed;
    for (const QStringList& page : *pages) {
        QVERIFY(!page.isEmpty());
        printed += page;
    }
    QCOMPARE(printed, squeezedNonBlank(lines));
    QVERIFY(pages->at(1).first().endsWith(QStringLiteral("FINE")));
}

void TestPrint::printsOnlyTheChosenPages_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("only the second") << 2 << 2;
    QTest::newRow("second to past the end") << 2 << 999;
    QTest::newRow("all past the end") << 998 << 999;
}

void TestPrint::printsOnlyTheChosenPages() {
    QFETCH(int, from);
    QFETCH(int, to);
    QVERIFY(dir_.isValid());
    const QStringList lines = longList(120);

    const QString allPath = dir_.filePath(QStringLiteral("range-all.pdf"));
    vant::QtLinePrinter all;
    all.printToPdf(allPath);
    all.printLines(lines);
    const std::optional<QList<QStringList>> allPages = pdfPages(allPath);
    QVERIFY(allPages);
    QVERIFY(allPages->size() >= 2);

    const QString rangePath = dir_.filePath(QStringLiteral("range-%1-%2.pdf").arg(from).arg(to));
    vant::QtLinePrinter ranged;
    ranged.printToPdf(rangePath);
    ranged.printer().setPrintRange(QPrinter::PageRange);
    ranged.printer().setFromTo(from, to);
    ranged.printLines(lines);

    const QList<QStringList> expected = allPages->mid(from - 1, to - from + 1);
    if (expected.isEmpty()) {
        QVERIFY2(!QFile::exists(rangePath), "a job without pages was started");
        return;
    }
    const std::optional<QList<QStringList>> rangePages = pdfPages(rangePath);
    QVERIFY(rangePages);
    QCOMPARE(*rangePages, expected);
}

void TestPrint::printsCopiesInTheChosenOrder_data() {
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<bool>("lastFirst");

    QTest::newRow("one copy, last page first") << 1 << true << true;
    QTest::newRow("two collated copies") << 2 << true << false;
    QTest::newRow("two copies, not collated") << 2 << false << false;
    QTest::newRow("three collated copies, last page first") << 3 << true << true;
}

void TestPrint::printsCopiesInTheChosenOrder() {
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(bool, lastFirst);
    QVERIFY(dir_.isValid());
    const QStringList lines = longList(150);

    const QString allPath = dir_.filePath(QStringLiteral("copies-all.pdf"));
    vant::QtLinePrinter all;
    all.printToPdf(allPath);
    all.printLines(lines);
    const std::optional<QList<QStringList>> allPages = pdfPages(allPath);
    QVERIFY(allPages);
    QVERIFY(allPages->size() >= 2);

    const QString path = dir_.filePath(QStringLiteral("copies-%1.pdf").arg(QTest::currentDataTag()));
    vant::QtLinePrinter printer;
    printer.printToPdf(path);
    printer.printer().setCopyCount(copies);
    printer.printer().setCollateCopies(collate);
    printer.printer().setPageOrder(lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    printer.printLines(lines);

    QList<QStringList> order = *allPages;
    if (lastFirst)
        std::reverse(order.begin(), order.end());
    QList<QStringList> expected;
    for (int copy = 0; copy < copies && collate; ++copy)
        expected += order;
    for (const QStringList& page : order)
        for (int copy = 0; copy < copies && !collate; ++copy)
            expected.append(page);
    const std::optional<QList<QStringList>> pages = pdfPages(path);
    QVERIFY(pages);
    QCOMPARE(*pages, expected);
}

void TestPrint::failingStartThrows() {
    vant::QtLinePrinter printer;
    printer.printToPdf(QStringLiteral("/nonexistent-vant-dir/out.pdf"));
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");

    try {
        printer.printLines({QStringLiteral("riga")});
        QFAIL("no error for a printer that cannot start");
    } catch (const vant::DbError& error) {
        QCOMPARE(error.number(), vant::error_number::printer);
        QCOMPARE(error.description(), QStringLiteral("Impossibile avviare la stampa."));
    }
}

void TestPrint::listFontIsFixedPitch() {
    const QFont font = vant::QtLinePrinter::listFont();
    QCOMPARE(font.pointSize(), 9);
    // Measured, since fontconfig does not flag every monospaced family as such.
    QPrinter device(QPrinter::HighResolution);
    const QFontMetricsF metrics(font, &device);
    const qreal blank = metrics.horizontalAdvance(QLatin1Char(' '));
    QVERIFY(blank > 0);
    for (const QChar c : QStringLiteral("iW0/.è"))
        QVERIFY2(qFuzzyCompare(metrics.horizontalAdvance(c), blank),
                 qPrintable(QStringLiteral("%1 in %2").arg(c).arg(QFontInfo(font).family())));
}

void TestPrint::dialogIsLandscapeAndCancelPrintsNothing() {
    vant::QtLinePrinter printer;
    printer.printer().setPageOrientation(QPageLayout::Portrait);
    std::optional<QPageLayout::Orientation> shownWith;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownWith = printer.printer().pageLayout().orientation();
        dialog->reject();
    });
    QVERIFY(!printer.choosePrinter(nullptr));
    QVERIFY2(shownWith, "the print dialog was not shown");
    QCOMPARE(*shownWith, QPageLayout::Landscape);
}

QTEST_MAIN(TestPrint)
#include "test_print.moc"
