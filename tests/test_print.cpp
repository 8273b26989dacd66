// The printed list: its lines as the layout cuts and pads them, the pages a PDF printer makes of
// them, and the "Stampa" button printing each list as the screen shows it.
#include "core/error.h"
#include "print/print_layout.h"
#include "print/printed_list.h"
#include "print/qt_line_printer.h"
#include "support/files.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QPageRanges>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

using namespace vant;
using namespace vant::test;

namespace {

// Rows first to first + count - 1 that a list was asked for.
using Span = std::pair<qint64, qint64>;

QString blanks(int count) {
    return QString(count, QLatin1Char(' '));
}

const QVector<PrintColumn> storedColumns = {{QString(), 0},
                                            {QStringLiteral("Scadenza"), 1050},
                                            {QStringLiteral("Rip."), 600},
                                            {QStringLiteral("Evento"), 7000}};

// Rows handed out from a table, each request noted.
PrintedList::RowCells rowsOf(std::vector<QStringList> table, QList<Span>* asked = nullptr) {
    return [table = std::move(table), asked](qint64 first, qint64 count) {
        if (asked)
            asked->append({first, count});
        const qint64 begin = std::clamp<qint64>(first, 0, static_cast<qint64>(table.size()));
        const qint64 end = std::clamp<qint64>(first + count, begin, static_cast<qint64>(table.size()));
        return std::vector<QStringList>(table.begin() + begin, table.begin() + end);
    };
}

QStringList allLines(const LineSource& source) {
    return source.lines(0, source.lineCount());
}

// "Riga 1", "Riga 2", ...: each line tells where it stands, so a page tells which page it is.
class NumberedLines final : public LineSource {
public:
    explicit NumberedLines(qint64 count)
        : count_(count) {}
    qint64 lineCount() const override { return count_; }
    QStringList lines(qint64 first, qint64 count) const override {
        asked.append({first, count});
        QStringList out;
        for (qint64 line = first; line < std::min(count_, first + count); ++line)
            out.append(QStringLiteral("Riga %1").arg(line + 1));
        return out;
    }
    mutable QList<Span> asked;

private:
    qint64 count_;
};

// Every progress report of a job; stops it after stopAfter pages when that is set.
struct ProgressLog {
    QList<std::pair<int, int>> reports;
    int stopAfter = 0;
    PrintProgress callback() {
        return [this](int done, int count) {
            reports.append({done, count});
            return stopAfter == 0 || done < stopAfter;
        };
    }
};

// Output of a poppler tool, or nothing when it could not run or failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList squeezedNonBlank(const QStringList& lines) {
    QStringList result;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            result.append(line.simplified());
    return result;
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
    for (const QString& chunk : chunks)
        pages.append(squeezedNonBlank(chunk.split(QLatin1Char('\n'))));
    return pages;
}

// The stored-events list with as many rows as asked; each event text fills its column and ends
// with a mark, so that a line cut at the right margin shows.
PrintedList longList(int rows) {
    std::vector<QStringList> table;
    for (int i = 1; i <= rows; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        table.push_back({number, QStringLiteral("05/03/2003"), QString::number(i % 31),
                         QStringLiteral("Evento") + number + QString(73, QLatin1Char('-')) + QStringLiteral("FINE")});
    }
    table.push_back(
        {QStringLiteral("999"), QStringLiteral("20/04/2003"), QStringLiteral("5"), QStringLiteral("Caffè 3 € più")});
    return PrintedList(QDate(2003, 6, 10), QStringLiteral("Lista Eventi Memorizzati"), storedColumns,
                       static_cast<qint64>(table.size()), rowsOf(table));
}

// Presses "Annulla" on the print job's progress dialog once the job has done atPage pages, as a
// user would while the pages go out.
class ProgressCanceller final : public QObject {
public:
    explicit ProgressCanceller(int atPage)
        : atPage_(atPage) {
        qApp->installEventFilter(this);
    }
    ~ProgressCanceller() override { qApp->removeEventFilter(this); }

    bool pressed = false;
    QString dialogTitle;
    QString dialogLabel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (dialog && dialog != dialog_) {
            // The bar moves with every page the job reports, shown or not.
            if (auto* bar = dialog->findChild<QProgressBar*>()) {
                dialog_ = dialog;
                connect(bar, &QProgressBar::valueChanged, this, [this](int value) {
                    if (value == atPage_ && !pressed)
                        pressCancel();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void pressCancel() {
        for (QPushButton* button : dialog_->findChildren<QPushButton*>()) {
            if (button->text() != QStringLiteral("Annulla"))
                continue;
            pressed = true;
            dialogTitle = dialog_->windowTitle();
            dialogLabel = dialog_->labelText();
            button->click();
            return;
        }
    }

    int atPage_;
    QPointer<QProgressDialog> dialog_;
};

// Four events: two expired, one due today with a long text, one ahead.
void addFourEvents(TestBook& db) {
    db.add(QDate(2003, 12, 31), 30, QStringLiteral("Fine anno"));
    db.add(QDate(2003, 6, 10), 0, QString(99, QLatin1Char('a')) + QString(51, QLatin1Char('b')));
    db.add(QDate(2003, 4, 20), 5, QStringLiteral("Caffè 3 € \U0001F382!"));
    db.add(QDate(2003, 3, 5), 7, QStringLiteral("Evento di marzo"));
}

const QString fourColumnHeader = "Scadenza" + blanks(5) + "Rip." + blanks(4) + "Evento" + blanks(82);
const QString marchLine = "05/03/2003" + blanks(3) + "7" + blanks(6) + "Evento di marzo" + blanks(72);
// Twelve code points: UTF-16 would count thirteen and pad 74.
const QString coffeeLine = "20/04/2003" + blanks(3) + "5" + blanks(6) + "Caffè 3 € \U0001F382!" + blanks(76);
const QString todayLine = "10/06/2003" + blanks(3) + "0" + blanks(6) + QString(86, QLatin1Char('a')) + blanks(2);
const QString yearEndLine = "31/12/2003" + blanks(3) + "30" + blanks(6) + "Fine anno" + blanks(78);

// Many events, each on a day of its own, stored so that the list's order is not the store's order.
constexpr int manyEvents = 3000;

QString manyEventsText(int number) {
    return QStringLiteral("Evento %1").arg(number, 4, 10, QLatin1Char('0'));
}

std::vector<Event> manyEventsStored() {
    std::vector<Event> events;
    for (int i = 0; i < manyEvents; ++i)
        events.push_back({0, QDate(2004, 1, 1).addDays(manyEvents - 1 - i), 0, manyEventsText(i), std::nullopt});
    return events;
}

// The printed stored-events list of manyEventsStored(), by due date.
QStringList manyEventsPrinted() {
    QStringList lines{QStringLiteral("10/06/2003 - Lista Eventi Memorizzati"), QString(), fourColumnHeader};
    for (int row = 0; row < manyEvents; ++row)
        lines.append(QDate(2004, 1, 1).addDays(row).toString(QStringLiteral("dd/MM/yyyy")) + blanks(3) + "0" +
                     blanks(6) + manyEventsText(manyEvents - 1 - row) + blanks(76));
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(QVector<vant::PrintColumn>)
Q_DECLARE_METATYPE(std::vector<QStringList>)
Q_DECLARE_METATYPE(QList<Span>)

class TestPrint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void layout_data();
    void layout();
    void linesAreReadAPageAtATime_data();
    void linesAreReadAPageAtATime();

    void pdfShowsEveryLineOnLandscapePages();
    void pdfPagesInTheChosenSequence_data();
    void pdfPagesInTheChosenSequence();
    void pdfJobStoppedByProgressPrintsNoFurtherPage_data();
    void pdfJobStoppedByProgressPrintsNoFurtherPage();
    void failingStartThrowsPrinterError();
    void listFontIsFixedPitch();
    void dialogIsLandscapeAndCancelReturnsFalse();

    void stampa_printsTheListAsShown_data();
    void stampa_printsTheListAsShown();
    void stampa_columnsResizedOnTheScreenPrintAtTheirWidth();
    void stampa_cancelledDialogPrintsNothing();
    void stampa_thousandsOfEvents_oneLineEachInListOrder();
    void stampa_cancelledProgress_stopsTheJob();

private:
    QTemporaryDir dir_;
    // Lines on a page of the PDF printer, found by printing.
    int linesPerPage_ = 0;
};

void TestPrint::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("probe.pdf"));
    QtLinePrinter printer;
    printer.printToPdf(path);
    QVERIFY(printer.print(NumberedLines(1000), {}));
    const std::optional<QList<QStringList>> pages = pdfPages(path);
    QVERIFY2(pages, "pdftotext failed");
    QVERIFY(pages->size() > 2);
    linesPerPage_ = static_cast<int>(pages->first().size());
    QVERIFY(linesPerPage_ > 10);
}

void TestPrint::layout_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVector<PrintColumn>>("columns");
    QTest::addColumn<std::vector<QStringList>>("rows");
    QTest::addColumn<QStringList>("expected");

    const QDate june10(2003, 6, 10);
    const QString stored = QStringLiteral("Lista Eventi Memorizzati");
    const QString storedHeading = QStringLiteral("10/06/2003 - Lista Eventi Memorizzati");
    const QVector<PrintColumn> evento1600 = {{QString(), 0}, {QStringLiteral("Evento"), 1600}};
    const QString evento1600Header = "Evento" + blanks(14);

    QTest::newRow("stored events, hidden ID left out, rip rounds 6.5 and 5.5 to 6")
        << june10 << stored << storedColumns
        << std::vector<QStringList>{{"12", "05/03/2003", "7", "ten chars!"}, {"13", "31/12/2003", "30", "x"}}
        << QStringList{storedHeading, "", fourColumnHeader,
                       "05/03/2003" + blanks(3) + "7" + blanks(6) + "ten chars!" + blanks(78),
                       "31/12/2003" + blanks(3) + "30" + blanks(6) + "x" + blanks(86)};

    QTest::newRow("untitled first column is left out at any width")
        << june10 << stored << QVector<PrintColumn>{{QString(), 800}, {QStringLiteral("Evento"), 800}}
        << std::vector<QStringList>{{"12", "x"}}
        << QStringList{storedHeading, "", "Evento" + blanks(4), "x" + blanks(9)};

    QTest::newRow("untitled column after the first is printed")
        << june10 << stored << QVector<PrintColumn>{{QStringLiteral("Evento"), 800}, {QString(), 480}}
        << std::vector<QStringList>{{"x", "abcdefgh"}}
        << QStringList{storedHeading, "", "Evento" + blanks(4) + blanks(6), "x" + blanks(9) + "abcde" + blanks(1)};

    QTest::newRow("empty list is heading, empty line and header line")
        << QDate(2003, 3, 5) << stored << storedColumns << std::vector<QStringList>{}
        << QStringList{"05/03/2003 - Lista Eventi Memorizzati", "", fourColumnHeader};

    QTest::newRow("short row prints its missing cells empty")
        << june10 << stored << storedColumns << std::vector<QStringList>{{"12", "05/03/2003"}}
        << QStringList{storedHeading, "", fourColumnHeader, "05/03/2003" + blanks(3) + blanks(8) + blanks(88)};

    QTest::newRow("today's list cuts a long text to 99 characters and a blank")
        << june10 << QStringLiteral("Lista Eventi Odierni - 10 giugno 2003")
        << QVector<PrintColumn>{{QStringLiteral("Evento"), 8000}}
        << std::vector<QStringList>{{QString(99, QLatin1Char('a')) + QString(51, QLatin1Char('b'))},
                                    {QStringLiteral("Bollo auto")}}
        << QStringList{"10/06/2003 - Lista Eventi Odierni - 10 giugno 2003", "", "Evento" + blanks(94),
                       QString(99, QLatin1Char('a')) + blanks(1), "Bollo auto" + blanks(90)};

    QTest::newRow("titled first column is printed from the row's first cell")
        << june10 << QStringLiteral("Eventi del giorno")
        << QVector<PrintColumn>{{QStringLiteral("Rip."), 600}, {QStringLiteral("Evento"), 7000}}
        << std::vector<QStringList>{{"7", "Pagare"}}
        << QStringList{"10/06/2003 - Eventi del giorno", "", "Rip." + blanks(4) + "Evento" + blanks(82),
                       "7" + blanks(6) + "Pagare" + blanks(82)};

    QTest::newRow("column widened to 1600 twips prints 20 wide")
        << june10 << stored << evento1600 << std::vector<QStringList>{{"1", "abcdefghijklmnopqrstuvwxy"}, {"2", "abc"}}
        << QStringList{storedHeading, "", evento1600Header, "abcdefghijklmnopqrs" + blanks(1), "abc" + blanks(17)};

    // 4.5 characters: blanks after "AB" 2.5 -> 2, cut 3.5 -> 4, blanks after it 0.5 -> 0, after "x" 3.5 -> 4,
    // after "xyz" 1.5 -> 2.
    QTest::newRow("halves go to the even neighbour")
        << june10 << stored << QVector<PrintColumn>{{QString(), 0}, {QStringLiteral("AB"), 360}}
        << std::vector<QStringList>{{"1", "abcdefg"}, {"2", "x"}, {"3", "xyz"}}
        << QStringList{storedHeading, "", "AB" + blanks(2), "abcd", "x" + blanks(4), "xyz" + blanks(2)};

    QTest::newRow("accented letters and the euro sign count one each")
        << june10 << stored << evento1600
        << std::vector<QStringList>{{"1", QString(19, QChar(0xE8)) + QStringLiteral("€€")},
                                    {"2", QStringLiteral("€ è")}}
        << QStringList{storedHeading, "", evento1600Header, QString(19, QChar(0xE8)) + blanks(1),
                       QStringLiteral("€ è") + blanks(17)};

    QTest::newRow("emoji is cut whole and counts as one character")
        << june10 << stored << evento1600
        << std::vector<QStringList>{{"1", QString(18, QLatin1Char('a')) + QStringLiteral("\U0001F382zz")},
                                    {"2", QStringLiteral("\U0001F382\U0001F382\U0001F382")},
                                    {"3", QString(19, QLatin1Char('a')) + QStringLiteral("\U0001F382")}}
        << QStringList{storedHeading,
                       "",
                       evento1600Header,
                       QString(18, QLatin1Char('a')) + QStringLiteral("\U0001F382") + blanks(1),
                       QStringLiteral("\U0001F382\U0001F382\U0001F382") + blanks(17),
                       QString(19, QLatin1Char('a')) + blanks(1)};

    QTest::newRow("emoji in a header counts as one character")
        << june10 << stored << QVector<PrintColumn>{{QString(), 0}, {QStringLiteral("\U0001F382 Evento"), 800}}
        << std::vector<QStringList>{{"1", "x"}}
        << QStringList{storedHeading, "", QStringLiteral("\U0001F382 Evento") + blanks(2), "x" + blanks(9)};

    QTest::newRow("header wider than its column prints no blanks")
        << june10 << stored << QVector<PrintColumn>{{QStringLiteral("Scadenza"), 400}, {QStringLiteral("Evento"), 800}}
        << std::vector<QStringList>{{"05/03/2003", "x"}}
        << QStringList{storedHeading, "", "ScadenzaEvento" + blanks(4), "05/0" + blanks(1) + "x" + blanks(9)};

    // 30 twips: cut and blanks below zero; 40: both round from a half to 0; 120: cut 0.5 -> 0, blanks 1.5 -> 2.
    QTest::newRow("columns narrower than a character print nothing of the cell")
        << june10 << stored
        << QVector<PrintColumn>{{QString(), 0},
                                {QStringLiteral("A"), 30},
                                {QStringLiteral("B"), 40},
                                {QStringLiteral("C"), 120},
                                {QStringLiteral("Evento"), 800}}
        << std::vector<QStringList>{{"1", "abc", "def", "ghi", "x"}}
        << QStringList{storedHeading, "", "ABC" + blanks(0) + "Evento" + blanks(4), blanks(2) + "x" + blanks(9)};
}

void TestPrint::layout() {
    QFETCH(QDate, today);
    QFETCH(QString, title);
    QFETCH(QVector<PrintColumn>, columns);
    QFETCH(std::vector<QStringList>, rows);
    QFETCH(QStringList, expected);

    const PrintedList list(today, title, columns, static_cast<qint64>(rows.size()), rowsOf(rows));
    QCOMPARE(list.lineCount(), expected.size());
    QCOMPARE(allLines(list), expected);
}

void TestPrint::linesAreReadAPageAtATime_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<Span>>("rowsAsked");

    const QString header = "Evento" + blanks(14);
    QTest::newRow("heading only") << qint64(0) << qint64(2) << QStringList{"10/06/2003 - Lista", ""} << QList<Span>{};
    QTest::newRow("header and first rows")
        << qint64(2) << qint64(3) << QStringList{header, "uno" + blanks(17), "due" + blanks(17)} << QList<Span>{{0, 2}};
    QTest::newRow("last rows, page past the end")
        << qint64(5) << qint64(10) << QStringList{"tre" + blanks(17), "quattro" + blanks(13)} << QList<Span>{{2, 2}};
    QTest::newRow("whole list")
        << qint64(0) << qint64(100)
        << QStringList{"10/06/2003 - Lista",  "", header, "uno" + blanks(17), "due" + blanks(17), "tre" + blanks(17),
                       "quattro" + blanks(13)}
        << QList<Span>{{0, 4}};
    QTest::newRow("after the end") << qint64(7) << qint64(5) << QStringList{} << QList<Span>{};
}

void TestPrint::linesAreReadAPageAtATime() {
    QFETCH(qint64, first);
    QFETCH(qint64, count);
    QFETCH(QStringList, expected);
    QFETCH(QList<Span>, rowsAsked);

    QList<Span> asked;
    const PrintedList list(QDate(2003, 6, 10), QStringLiteral("Lista"),
                           {{QString(), 0}, {QStringLiteral("Evento"), 1600}}, 4,
                           rowsOf({{"1", "uno"}, {"2", "due"}, {"3", "tre"}, {"4", "quattro"}}, &asked));
    QCOMPARE(list.lineCount(), qint64(7));
    QCOMPARE(list.lines(first, count), expected);
    QCOMPARE(asked, rowsAsked);
}

void TestPrint::pdfShowsEveryLineOnLandscapePages() {
    const QString path = dir_.filePath(QStringLiteral("all.pdf"));
    const PrintedList list = longList(120);
    QCOMPARE(list.lineCount(), qint64(124));

    QtLinePrinter printer;
    printer.printToPdf(path);
    ProgressLog progress;
    QVERIFY(printer.print(list, progress.callback()));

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
    QCOMPARE(printed, squeezedNonBlank(allLines(list)));
    QVERIFY(pages->at(1).first().endsWith(QStringLiteral("FINE")));
    QCOMPARE(printed.last(), QStringLiteral("20/04/2003 5 Caffè 3 € più"));

    // One report after each page, out of all of them.
    QCOMPARE(progress.reports.size(), pages->size());
    for (int page = 0; page < pages->size(); ++page)
        QCOMPARE(progress.reports.at(page), std::make_pair(page + 1, int(pages->size())));
}

void TestPrint::pdfPagesInTheChosenSequence_data() {
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<bool>("lastFirst");
    QTest::addColumn<QList<int>>("expected");

    // Three pages in the document.
    QTest::newRow("all pages") << QString() << 1 << true << false << QList<int>{1, 2, 3};
    QTest::newRow("only the second") << "2-2" << 1 << true << false << QList<int>{2};
    QTest::newRow("second to past the end") << "2-999" << 1 << true << false << QList<int>{2, 3};
    QTest::newRow("first and third") << "1,3" << 1 << true << false << QList<int>{1, 3};
    QTest::newRow("all past the end") << "998-999" << 1 << true << false << QList<int>{};
    QTest::newRow("one copy, last page first") << QString() << 1 << true << true << QList<int>{3, 2, 1};
    QTest::newRow("two collated copies") << QString() << 2 << true << false << QList<int>{1, 2, 3, 1, 2, 3};
    QTest::newRow("two copies, not collated") << QString() << 2 << false << false << QList<int>{1, 1, 2, 2, 3, 3};
    QTest::newRow("three collated copies, last page first")
        << QString() << 3 << true << true << QList<int>{3, 2, 1, 3, 2, 1, 3, 2, 1};
    QTest::newRow("two copies not collated, last page first")
        << QString() << 2 << false << true << QList<int>{3, 3, 2, 2, 1, 1};
    QTest::newRow("pages 2 to 3, two collated copies, last first")
        << "2-3" << 2 << true << true << QList<int>{3, 2, 3, 2};
    QTest::newRow("first and third, two copies not collated") << "1,3" << 2 << false << false << QList<int>{1, 1, 3, 3};
    QTest::newRow("past the end, two copies") << "998-999" << 2 << true << false << QList<int>{};
}

void TestPrint::pdfPagesInTheChosenSequence() {
    QFETCH(QString, range);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(bool, lastFirst);
    QFETCH(QList<int>, expected);

    const int perPage = linesPerPage_;
    // Two full pages and half of a third.
    const NumberedLines source(2 * perPage + perPage / 2);
    const QString path = dir_.filePath(QStringLiteral("sequence-%1.pdf").arg(QTest::currentDataTag()));
    QtLinePrinter printer;
    printer.printToPdf(path);
    if (!range.isEmpty()) {
        printer.printer().setPrintRange(QPrinter::PageRange);
        printer.printer().setPageRanges(QPageRanges::fromString(range));
    }
    printer.printer().setCopyCount(copies);
    printer.printer().setCollateCopies(collate);
    printer.printer().setPageOrder(lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    ProgressLog progress;
    QVERIFY(printer.print(source, progress.callback()));

    if (expected.isEmpty()) {
        QVERIFY2(!QFile::exists(path), "a job without pages was started");
        QVERIFY(progress.reports.isEmpty());
        return;
    }
    const std::optional<QList<QStringList>> pages = pdfPages(path);
    QVERIFY2(pages, "pdftotext failed");
    QList<int> printed;
    for (const QStringList& page : *pages) {
        QVERIFY(!page.isEmpty());
        // Which page this is, by its first line; then the page must hold all of that page's lines.
        const int firstLine = QStringView(page.first()).mid(5).toInt();
        QCOMPARE((firstLine - 1) % perPage, 0);
        const int number = (firstLine - 1) / perPage + 1;
        printed.append(number);
        QCOMPARE(page, source.lines(qint64(number - 1) * perPage, perPage));
    }
    QCOMPARE(printed, expected);
    QCOMPARE(progress.reports.size(), expected.size());
    QCOMPARE(progress.reports.last(), std::make_pair(int(expected.size()), int(expected.size())));
}

void TestPrint::pdfJobStoppedByProgressPrintsNoFurtherPage_data() {
    QTest::addColumn<bool>("fileBefore");
    QTest::newRow("a new file") << false;
    QTest::newRow("over a file that is there") << true;
}

void TestPrint::pdfJobStoppedByProgressPrintsNoFurtherPage() {
    QFETCH(bool, fileBefore);
    const int perPage = linesPerPage_;
    const NumberedLines source(3 * perPage);
    const QString folder = dir_.filePath(QStringLiteral("stopped-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/stopped.pdf");
    const QByteArray before("a file of the user's own");
    if (fileBefore)
        QVERIFY(writeFile(path, before));
    QtLinePrinter printer;
    printer.printToPdf(path);
    ProgressLog progress;
    progress.stopAfter = 1;

    QVERIFY(!printer.print(source, progress.callback()));
    QCOMPARE(progress.reports, (QList<std::pair<int, int>>{{1, 3}}));
    // Only the first page's lines were ever read, and no partial file is left: the folder holds
    // what it held before, as it was.
    QCOMPARE(source.asked, (QList<Span>{{0, perPage}}));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             fileBefore ? QStringList{QStringLiteral("stopped.pdf")} : QStringList{});
    if (fileBefore)
        QCOMPARE(fileBytes(path), before);

    // The next job on the same printer goes to that file, whole.
    progress.stopAfter = 0;
    QVERIFY(printer.print(source, progress.callback()));
    const std::optional<QList<QStringList>> pages = pdfPages(path);
    QVERIFY2(pages, "pdftotext failed");
    QCOMPARE(pages->size(), 3);
    QCOMPARE(pages->first(), source.lines(0, perPage));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("stopped.pdf")});
}

void TestPrint::failingStartThrowsPrinterError() {
    QtLinePrinter printer;
    printer.printToPdf(QStringLiteral("/nonexistent-vant-dir/out.pdf"));
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    ProgressLog progress;

    try {
        printer.print(NumberedLines(3), progress.callback());
        QFAIL("no error for a printer that cannot start");
    } catch (const Error& error) {
        QCOMPARE(error.number(), ErrorNumber::printer);
        QCOMPARE(error.description(), QStringLiteral("Impossibile avviare la stampa."));
    }
    QVERIFY(progress.reports.isEmpty());
}

void TestPrint::listFontIsFixedPitch() {
    const QFont font = QtLinePrinter::listFont();
    QCOMPARE(font.pointSize(), 9);
    // Measured, since fontconfig does not flag every monospaced family as such.
    QPrinter device(QPrinter::HighResolution);
    const QFontMetricsF metrics(font, &device);
    const qreal blank = metrics.horizontalAdvance(QLatin1Char(' '));
    QVERIFY(blank > 0);
    for (const QChar c : QStringLiteral("iW0/.è€"))
        QVERIFY2(qFuzzyCompare(metrics.horizontalAdvance(c), blank),
                 qPrintable(QStringLiteral("%1 in %2").arg(c).arg(QFontInfo(font).family())));
}

void TestPrint::dialogIsLandscapeAndCancelReturnsFalse() {
    QtLinePrinter printer;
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

void TestPrint::stampa_printsTheListAsShown_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("headerClicks");
    QTest::addColumn<int>("pageLength");
    QTest::addColumn<QStringList>("expected");

    const QStringList storedHead{"10/06/2003 - Lista Eventi Memorizzati", "", fourColumnHeader};
    QTest::newRow("stored events by due date")
        << storedNode << 0 << 50 << storedHead + QStringList{marchLine, coffeeLine, todayLine, yearEndLine};
    QTest::newRow("stored events, two lines a page")
        << storedNode << 0 << 2 << storedHead + QStringList{marchLine, coffeeLine, todayLine, yearEndLine};
    QTest::newRow("stored events sorted latest first")
        << storedNode << 1 << 3 << storedHead + QStringList{yearEndLine, todayLine, coffeeLine, marchLine};
    QTest::newRow("stored events sorted twice")
        << storedNode << 2 << 50 << storedHead + QStringList{marchLine, coffeeLine, todayLine, yearEndLine};
    QTest::newRow("expired events") << expiredNode << 0 << 50
                                    << QStringList{"10/06/2003 - Lista Eventi Scaduti", "", fourColumnHeader, marchLine,
                                                   coffeeLine};
    QTest::newRow("today's events, text cut to 99")
        << todayNode << 0 << 50
        << QStringList{"10/06/2003 - Lista Eventi Odierni - 10 giugno 2003", "", "Evento" + blanks(94),
                       QString(99, QLatin1Char('a')) + blanks(1)};
    QTest::newRow("events of a date, interval from the row's first column")
        << "05/03/2003" << 0 << 50
        << QStringList{"10/06/2003 - Lista Eventi Scadenti il 05/03/2003", "",
                       "Rip." + blanks(4) + "Evento" + blanks(82), "7" + blanks(6) + "Evento di marzo" + blanks(72)};
}

void TestPrint::stampa_printsTheListAsShown() {
    QFETCH(QString, node);
    QFETCH(int, headerClicks);
    QFETCH(int, pageLength);
    QFETCH(QStringList, expected);

    WindowFixture f;
    addFourEvents(f.db);
    f.printer.pageLength = pageLength;
    f.start();
    f.openList(node);
    for (int click = 0; click < headerClicks; ++click)
        f.clickHeader(1);
    const QString title = f.title()->text();
    const int textColumn = int(f.headerTexts().size()) - 1;
    const QStringList shown = f.rowTexts(textColumn);

    QVERIFY(f.button(Stampa)->isEnabled());
    f.click(Stampa);
    QCOMPARE(f.printer.dialogs, 1);
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.printer.jobs.first(), expected);
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messageTexts().join(u'\n')));
    // Printing leaves the list and its title as they were.
    QCOMPARE(f.title()->text(), title);
    QCOMPARE(f.rowTexts(textColumn), shown);
    QCOMPARE(f.selectedNode(), node);
}

void TestPrint::stampa_columnsResizedOnTheScreenPrintAtTheirWidth() {
    WindowFixture f;
    addFourEvents(f.db);
    f.start();
    f.openList(storedNode);
    QHeaderView* header = f.listHeader();
    // 40 pixels are 600 twips, 7.5 characters; 100 pixels are 1500 twips, 18.75 characters.
    header->resizeSection(1, 40);
    header->resizeSection(3, 100);

    f.click(Stampa);
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.printer.jobs.first(),
             (QStringList{"10/06/2003 - Lista Eventi Memorizzati", "",
                          "Scadenza" + blanks(0) + "Rip." + blanks(4) + "Evento" + blanks(13),
                          "05/03/" + blanks(2) + "7" + blanks(6) + "Evento di marzo" + blanks(4),
                          "20/04/" + blanks(2) + "5" + blanks(6) + "Caffè 3 € \U0001F382!" + blanks(7),
                          "10/06/" + blanks(2) + "0" + blanks(6) + QString(18, QLatin1Char('a')) + blanks(1),
                          "31/12/" + blanks(2) + "30" + blanks(6) + "Fine anno" + blanks(10)}));

    // A list opened again starts at its built widths.
    f.openList(expiredNode);
    f.openList(storedNode);
    f.click(Stampa);
    QCOMPARE(f.printer.jobs.size(), 2);
    QCOMPARE(f.printer.jobs.at(1).mid(2),
             (QStringList{fourColumnHeader, marchLine, coffeeLine, todayLine, yearEndLine}));
    QVERIFY(f.messages.shown.isEmpty());
}

void TestPrint::stampa_cancelledDialogPrintsNothing() {
    WindowFixture f;
    addFourEvents(f.db);
    f.printer.acceptDialog = false;
    f.start();
    f.openList(storedNode);
    f.click(Stampa);
    QCOMPARE(f.printer.dialogs, 1);
    QVERIFY(f.printer.jobs.isEmpty());
    QVERIFY(f.messages.shown.isEmpty());

    // The dialog accepted next time, the same button prints the list on the screen.
    f.printer.acceptDialog = true;
    f.click(Stampa);
    QCOMPARE(f.printer.dialogs, 2);
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.printer.jobs.first(), (QStringList{"10/06/2003 - Lista Eventi Memorizzati", "", fourColumnHeader,
                                                  marchLine, coffeeLine, todayLine, yearEndLine}));
    QVERIFY(f.messages.shown.isEmpty());

    // The editing list offers no printing.
    f.openList(editingNode);
    QVERIFY(!f.button(Stampa)->isEnabled());
    f.click(Stampa);
    QCOMPARE(f.printer.dialogs, 2);
    QCOMPARE(f.printer.jobs.size(), 1);
}

void TestPrint::stampa_thousandsOfEvents_oneLineEachInListOrder() {
    WindowFixture f;
    f.addBeforeStart(manyEventsStored());
    f.start();
    f.openList(storedNode);
    QCOMPARE(f.list()->model()->rowCount(), manyEvents);

    f.click(Stampa);
    QCOMPARE(f.printer.jobs.size(), 1);
    const QStringList expected = manyEventsPrinted();
    QCOMPARE(f.printer.jobs.first().size(), manyEvents + 3);
    QCOMPARE(f.printer.jobs.first(), expected);

    // Sorted latest first, the rows print from the other end.
    f.clickHeader(1);
    f.click(Stampa);
    QCOMPARE(f.printer.jobs.size(), 2);
    QStringList reversed = expected.mid(3);
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(f.printer.jobs.at(1).mid(0, 3), expected.mid(0, 3));
    QCOMPARE(f.printer.jobs.at(1).mid(3), reversed);
    QVERIFY(f.messages.shown.isEmpty());
}

void TestPrint::stampa_cancelledProgress_stopsTheJob() {
    WindowFixture f;
    f.addBeforeStart(manyEventsStored());
    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    f.openList(storedNode);
    const QStringList expected = manyEventsPrinted();

    {
        ProgressCanceller canceller(2);
        f.click(Stampa);
        QVERIFY2(canceller.pressed, "no progress dialog with \"Annulla\" during the job");
        QCOMPARE(canceller.dialogTitle, QStringLiteral("Vant - Stampa"));
        QCOMPARE(canceller.dialogLabel, QStringLiteral("Stampa in corso..."));
    }
    // The two pages done when "Annulla" was pressed, and nothing after them.
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.printer.jobs.first(), expected.mid(0, 2 * int(f.printer.pageLength)));
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messageTexts().join(u'\n')));
    QCOMPARE(fatal.count(), 0);
    QVERIFY(w.isVisible());

    // The next job is not cancelled by the last one.
    f.click(Stampa);
    QCOMPARE(f.printer.jobs.size(), 2);
    QCOMPARE(f.printer.jobs.at(1), expected);
    QVERIFY(f.messages.shown.isEmpty());
}

QTEST_MAIN(TestPrint)
#include "test_print.moc"
