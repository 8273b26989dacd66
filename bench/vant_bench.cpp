// vant-bench: the user's actions on the real main window, offscreen, on generated books of
// 1,000 to 1,000,000 events, each against the bare query that it stands on.
//
// An action's time runs from the user's click (or key, or scroll) until the list is painted:
// the pending events are processed and the list's viewport is painted synchronously before the
// clock stops. Set-up, copies of the book and the bare queries are outside the benchmark's clock.

#include "bench_fakes.h"
#include "book_generator.h"
#include "core/day_number.h"
#include "core/error.h"
#include "core/event_sequence.h"
#include "print/printed_list.h"
#include "print/qt_line_printer.h"
#include "store/database.h"
#include "store/event_store.h"
#include "store/search_index.h"
#include "store/sync_ledger.h"
#include "support/calendar_server.h"
#include "support/other_device.h"
#include "sync/caldav_client.h"
#include "sync/calendar_sync.h"
#include "sync/sync_secret.h"
#include "ui/background_sync.h"
#include "ui/event_list.h"
#include "ui/index_tree.h"
#include "ui/list_column.h"
#include "ui/list_search.h"
#include "ui/main_window.h"
#include "ui/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vant::bench {

namespace {

// The buttons by their place in the row, as their object names number them.
enum ButtonNumber { Salva = 0, Elimina = 1, Stampa = 2 };

const QString editNode = QStringLiteral("Aggiorna Lista Eventi");
const QString todayNode = QStringLiteral("Lista Eventi Odierni");
const QString storedNode = QStringLiteral("Lista Eventi Memorizzati");
const QString dateGroupNode = QStringLiteral("Lista Eventi per Data");
const QString expiredNode = QStringLiteral("Lista Eventi Scaduti");
const QString savedMessage = QStringLiteral("Evento Correttamente Aggiornato.");

// The bare queries may take seconds on a large book: each run takes at least one, and more only
// while they stay within this much time.
constexpr qint64 queryBudgetNs = 1'000'000'000;

constexpr qint64 bookSizes[] = {1000, 10000, 100000, 1000000};
// The window's actions and the export are also timed on a book ten times the largest.
constexpr qint64 largestBook = 10000000;
constexpr benchmark::IterationCount coldIterations = 12;

class BenchFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& what) {
    throw BenchFailure(what.toStdString());
}

template <typename Widget> Widget* control(QWidget& window, const QString& name) {
    auto* widget = window.findChild<Widget*>(name);
    if (!widget)
        fail(QStringLiteral("no control %1").arg(name));
    return widget;
}

// Gives the memory that set-up and bare queries freed back to the system, so that the peak
// counts what the program holds.
void releaseFreedMemory() {
    malloc_trim(0);
}

// Peak memory from here on: the high-water mark is lowered to what is in use now.
void resetPeakRss() {
    if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

qint64 charactersOf(const std::vector<Event>& events) {
    qint64 characters = 0;
    for (const Event& event : events)
        characters += event.text.size() + event.id + event.repeatDays + (event.lastMoved ? 1 : 0);
    return characters;
}

// Every row and every column of a list, read as one query.
qint64 readAll(const EventSequence& events) {
    return charactersOf(events.read(0, events.size()));
}

// What a view of the list shows: its size and its first page (its last, reversed), read bare.
qint64 readShown(const EventSequence& events, bool fromTheEnd = false) {
    constexpr qint64 page = 128;
    const qint64 size = events.size();
    return size + charactersOf(events.read(fromTheEnd ? std::max<qint64>(size - page, 0) : 0, page));
}

// The program started on a working copy of a book, and the user's hands on its controls.
class Program {
public:
    // Where the printed list goes: dropped a page at a time, or drawn into a PDF file.
    enum class Printing { Discarded, ToPdf };

    explicit Program(const QString& book, Printing printing = Printing::Discarded)
        : copy_(book)
        , printing_(printing) {}

    ~Program() {
        window_.reset();
        store.close();
    }

    // Start-up as the program makes it.
    void start() {
        LinePrinter& chosen = printing_ == Printing::ToPdf ? static_cast<LinePrinter&>(pdfPrinter) : printer;
        window_ = startProgram(store, {copy_.path(), benchPassword}, clock, messages, chosen);
        if (!window_)
            fail(QStringLiteral("start-up failed: %1").arg(messages.failure));
        findControls();
    }

    // Ends a user action: what it left for the event loop runs, and the list is painted.
    void finishAction() {
        const int before = paints_.paints;
        QCoreApplication::processEvents();
        list->viewport()->repaint();
        if (paints_.paints == before)
            fail(QStringLiteral("the list was not painted"));
        checkNoFailure();
    }

    // Lets the event loop run until the check of the texts' index, on another thread, has ended:
    // until then a search reads every text, and the check's reads share the disk and the cores.
    void waitForSearchIndex() {
        const auto* search = window_->findChild<ListSearch*>();
        QElapsedTimer waited;
        waited.start();
        while (!search || !search->hasCheckedIndex()) {
            QCoreApplication::processEvents();
            if (waited.elapsed() > 600000)
                fail(QStringLiteral("the check of the texts' index did not end"));
            QThread::msleep(1);
        }
        if (!store.isSearchIndexCurrent())
            fail(QStringLiteral("the texts' index is not current"));
        checkNoFailure();
    }

    // Lets the event loop run until the dates of the index, read on another thread, are in the
    // tree. Returns the longest pass of the loop: how long the window was kept from the user.
    qint64 waitForIndexDates() {
        qint64 longestPassNs = 0;
        QElapsedTimer waited;
        waited.start();
        while (!window_->hasIndexDates()) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents();
            longestPassNs = std::max(longestPassNs, pass.nsecsElapsed());
            if (waited.elapsed() > 60000)
                fail(QStringLiteral("the dates of the index did not come"));
            QThread::yieldCurrentThread();
        }
        checkNoFailure();
        return longestPassNs;
    }

    // Lets the event loop run until the dates that a change to the book reads again have come:
    // that read holds the book's read lock, which a save made at once waits for.
    void waitForIndexReread() {
        QElapsedTimer waited;
        waited.start();
        while (window_->isRereadingIndexDates()) {
            QCoreApplication::processEvents();
            if (waited.elapsed() > 60000)
                fail(QStringLiteral("the dates of the index were not read again"));
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        checkNoFailure();
    }

    void checkNoFailure() const {
        if (!messages.failure.isEmpty())
            fail(QStringLiteral("the program showed a failure: %1").arg(messages.failure));
    }

    MainWindow& window() { return *window_; }
    const QString& bookPath() const { return copy_.path(); }
    EventList& eventList() { return *static_cast<EventList*>(list); }

    QTreeWidgetItem* topNode(const QString& text) const {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == text)
                return tree->topLevelItem(i);
        fail(QStringLiteral("no index node %1").arg(text));
    }

    // Where a click on the node lands, the node scrolled into view first.
    QPoint nodePoint(QTreeWidgetItem* node) const {
        tree->scrollToItem(node);
        return tree->visualItemRect(node).center();
    }
    void clickAt(QPoint point) { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point); }

    // Opens a list as the user does, and waits until it is painted.
    void open(const QString& node) {
        clickAt(nodePoint(topNode(node)));
        finishAction();
    }

    // Unfolds the dates of the index when they are folded.
    void unfoldDates() {
        QTreeWidgetItem* group = topNode(dateGroupNode);
        if (!group->isExpanded()) {
            clickAt(nodePoint(group));
            finishAction();
        }
        if (group->childCount() == 0)
            fail(QStringLiteral("the index has no dates"));
    }

    void clickHeader(int column) {
        QHeaderView* header = list->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    void clickRow(int row) {
        const QModelIndex index = list->model()->index(row, list->model()->columnCount() - 1);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    void click(ButtonNumber number) {
        auto* button = control<QPushButton>(*window_, QStringLiteral("pulsanti_%1").arg(int(number)));
        if (!button->isEnabled())
            fail(QStringLiteral("button %1 is disabled").arg(button->toolTip()));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QLineEdit* box(const char* name) { return control<QLineEdit>(*window_, QLatin1String(name)); }

    FixedClock clock;
    AnsweringMessageBoxes messages;
    DiscardingPrinter printer;
    PdfFilePrinter pdfPrinter;
    EventStore store;
    QTreeWidget* tree = nullptr;
    QTableView* list = nullptr;

private:
    void findControls() {
        tree = control<QTreeWidget>(*window_, QStringLiteral("indice"));
        list = control<QTableView>(*window_, QStringLiteral("lsteve"));
        list->viewport()->installEventFilter(&paints_);
        QObject::connect(window_.get(), &MainWindow::fatalError, window_.get(), [this] {
            if (messages.failure.isEmpty())
                messages.failure = QStringLiteral("fatal error");
        });
    }

    WorkingCopy copy_;
    Printing printing_;
    std::unique_ptr<MainWindow> window_;
    PaintCounter paints_;
};

// The program of the benchmark that runs now. Google Benchmark calls a benchmark several times
// while it settles the number of iterations: the same window stays open through them, as the
// user's does, and the next benchmark starts on a fresh copy.
std::unique_ptr<Program> session;
std::string sessionKey;

void closeSession() {
    session.reset();
    sessionKey.clear();
}

Program& openSession(const char* benchmark, qint64 events, QString (*bookOf)(qint64) = cachedBook,
                     Program::Printing printing = Program::Printing::Discarded) {
    const std::string key = std::string(benchmark) + "/" + std::to_string(events);
    if (session && sessionKey == key)
        return *session;
    closeSession();
    const QString book = bookOf(events);
    session = std::make_unique<Program>(book, printing);
    session->start();
    session->finishAction();
    session->waitForIndexDates();
    session->waitForSearchIndex();
    sessionKey = key;
    releaseFreedMemory();
    return *session;
}

// The times of one run: the actions, and the bare queries they are compared with.
class RunTimes {
public:
    explicit RunTimes(benchmark::State& state)
        : state_(state) {}

    // Runs the action and what ends it on the benchmark's clock, which is stopped before and after.
    qint64 measure(const std::function<void()>& action) {
        resetPeakRss();
        QElapsedTimer timer;
        state_.ResumeTiming();
        timer.start();
        action();
        const qint64 elapsed = timer.nsecsElapsed();
        state_.PauseTiming();
        actionNs_ += elapsed;
        ++actions_;
        peakMb_ = std::max(peakMb_, peakRssMb());
        return elapsed;
    }

    // Takes the time of a bare query, within the budget of the run. A query that ran may have
    // pushed the action's pages out of the database's cache, where the user's next action would
    // find them: afterwards runs the action once more, off the clock.
    void query(const std::function<qint64()>& bareQuery, const std::function<void()>& afterwards = {}) {
        if (queries_ > 0 && (queries_ >= actions_ || queryNs_ >= queryBudgetNs))
            return;
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(bareQuery());
        queryNs_ += timer.nsecsElapsed();
        ++queries_;
        releaseFreedMemory();
        if (afterwards)
            afterwards();
    }

    void report(const char* ratioName = nullptr) const {
        if (ratioName && actions_ > 0 && queries_ > 0 && queryNs_ > 0) {
            const double ratio = (double(actionNs_) / actions_) / (double(queryNs_) / queries_);
            state_.counters[ratioName] = benchmark::Counter(ratio);
        }
        state_.counters["peak_rss_mb"] = benchmark::Counter(peakMb_);
    }

private:
    benchmark::State& state_;
    qint64 actionNs_ = 0;
    int actions_ = 0;
    qint64 queryNs_ = 0;
    int queries_ = 0;
    double peakMb_ = 0;
};

// Runs a benchmark body; a failure ends the benchmark with its message instead of a time.
void guarded(benchmark::State& state, const std::function<void()>& body) {
    releaseFreedMemory();
    try {
        body();
    } catch (const std::exception& failure) {
        closeSession();
        state.SkipWithError(failure.what());
    }
}

// The iterations of a benchmark: the benchmark's clock is stopped except inside RunTimes::measure.
template <typename Iteration> void iterate(benchmark::State& state, Iteration&& iteration) {
    for (auto _ : state) {
        state.PauseTiming();
        iteration();
        state.ResumeTiming();
    }
}

void BM_Startup(benchmark::State& state) {
    guarded(state, [&] {
        closeSession();
        const QString book = cachedBook(state.range(0));
        RunTimes times(state);
        qint64 keyAndQueryNs = 0;
        qint64 startupNs = 0;
        iterate(state, [&] {
            auto program = std::make_unique<Program>(book);
            const WorkingCopy other(book);
            startupNs += times.measure([&] {
                program->start();
                program->finishAction();
            });
            // The dates that follow on another thread would share the machine with the baseline.
            program->waitForIndexDates();

            EventStore store;
            QElapsedTimer timer;
            timer.start();
            store.open(other.path(), benchPassword);
            benchmark::DoNotOptimize(store.rollForward(benchToday).size());
            keyAndQueryNs += timer.nsecsElapsed();
            store.close();
            program.reset();
        });
        times.report();
        if (keyAndQueryNs > 0)
            state.counters["ratio_to_key_and_query"] = benchmark::Counter(double(startupNs) / double(keyAndQueryNs));
    });
}

// A program of the build run as the user runs it, in a process of its own.
struct ChildRun {
    qint64 untilLineNs = 0; // from the start to its first line on standard output
    qint64 untilExitNs = 0;
    QByteArray firstLine;
    double peakRssMb = 0;
};

// The peak memory of a running process, from its status in /proc; 0 once it has ended.
double childPeakMb(const QString& status) {
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

ChildRun runChild(const QString& program, const QStringList& arguments, const QStringList& environment) {
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environmentBytes;
    for (char** variable = environ; *variable; ++variable)
        environmentBytes.emplace_back(*variable);
    for (const QString& variable : environment)
        environmentBytes.push_back(variable.toLocal8Bit());
    const auto pointers = [](std::vector<QByteArray>& bytes) {
        std::vector<char*> all;
        for (QByteArray& each : bytes)
            all.push_back(each.data());
        all.push_back(nullptr);
        return all;
    };
    std::vector<char*> argv = pointers(argumentBytes);
    std::vector<char*> envp = pointers(environmentBytes);
    int output[2];
    if (pipe(output) != 0)
        fail(QStringLiteral("no pipe"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        fail(QStringLiteral("cannot start %1").arg(program));
    }
    // The first line, then the rest read away so that the child never waits on a full pipe. Its
    // peak memory is read from /proc while it runs: the peak that wait4 gives a child starts from
    // the parent's own at the fork.
    char buffer[65536];
    bool lineSeen = false;
    const QString status = QStringLiteral("/proc/%1/status").arg(child);
    for (;;) {
        pollfd ready{output[0], POLLIN, 0};
        if (poll(&ready, 1, 2) == 0) {
            run.peakRssMb = std::max(run.peakRssMb, childPeakMb(status));
            continue;
        }
        run.peakRssMb = std::max(run.peakRssMb, childPeakMb(status));
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        if (!lineSeen) {
            run.firstLine.append(buffer, got);
            if (run.firstLine.contains('\n')) {
                lineSeen = true;
                run.untilLineNs = timer.nsecsElapsed();
                run.firstLine.truncate(run.firstLine.indexOf('\n'));
            }
        }
    }
    close(output[0]);
    int exitStatus = 0;
    waitpid(child, &exitStatus, 0);
    run.untilExitNs = timer.nsecsElapsed();
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        fail(QStringLiteral("%1 %2 failed").arg(program, arguments.join(u' ')));
    return run;
}

QString buildProgram(const char* name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name);
}

// From exec of the real program, beside a working copy of the book, to its list painted; the
// program reports the same from its own start (VANT_EXIT_AFTER_FIRST_PAINT) and its peak memory.
void BM_StartupExec(benchmark::State& state) {
    guarded(state, [&] {
        closeSession();
        const QString book = cachedBook(state.range(0));
        qint64 untilPaintNs = 0;
        qint64 keyAndQueryNs = 0;
        double reportedMs = 0;
        double peakMb = 0;
        iterate(state, [&] {
            const WorkingCopy copy(book);
            const QString program = QFileInfo(copy.path()).absolutePath() + QStringLiteral("/vant");
            if (!QFile::copy(buildProgram("vant"), program))
                fail(QStringLiteral("cannot copy the program"));
            const ChildRun run = runChild(program, {},
                                          {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                           QStringLiteral("VANT_DB_PASSWORD=") + benchPassword,
                                           QStringLiteral("VANT_EXIT_AFTER_FIRST_PAINT=1")});
            // Until the line, not the exit after it.
            state.SetIterationTime(double(run.untilLineNs) / 1e9);
            const QRegularExpressionMatch report =
                QRegularExpression(QStringLiteral("first_paint_ms=([0-9.]+) peak_rss_kb=([0-9]+)"))
                    .match(QString::fromLatin1(run.firstLine));
            if (!report.hasMatch())
                fail(QStringLiteral("the program said: %1").arg(QString::fromLatin1(run.firstLine)));
            untilPaintNs += run.untilLineNs;
            reportedMs += report.captured(1).toDouble();
            peakMb = std::max(peakMb, report.captured(2).toDouble() / 1024.0);

            const WorkingCopy other(book);
            EventStore store;
            QElapsedTimer timer;
            timer.start();
            store.open(other.path(), benchPassword);
            benchmark::DoNotOptimize(store.rollForward(QDate::currentDate()).size());
            keyAndQueryNs += timer.nsecsElapsed();
        });
        const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["since_process_start_ms"] = benchmark::Counter(reportedMs / iterations);
        state.counters["peak_rss_mb"] = benchmark::Counter(peakMb);
        if (keyAndQueryNs > 0)
            state.counters["ratio_to_key_and_query"] = benchmark::Counter(double(untilPaintNs) / double(keyAndQueryNs));
    });
}

// A whole command of the companion tool, from exec to exit, against what it stands on in-process.
void toolBenchmark(benchmark::State& state, const QStringList& arguments,
                   const std::function<qint64(EventStore&)>& bareQuery) {
    guarded(state, [&] {
        closeSession();
        const QString book = cachedBook(state.range(0));
        const WorkingCopy copy(book);
        const QTemporaryDir output;
        RunTimes times(state);
        double peakMb = 0;
        iterate(state, [&] {
            QStringList all = arguments;
            all.replaceInStrings(QStringLiteral("OUTPUT"), output.path());
            all << QStringLiteral("--db") << copy.path();
            times.measure([&] {
                peakMb = std::max(peakMb, runChild(buildProgram("vant-db"), all,
                                                   {QStringLiteral("VANT_DB_PASSWORD=") + benchPassword})
                                              .peakRssMb);
            });
            times.query([&] {
                EventStore store;
                store.open(copy.path(), benchPassword);
                return bareQuery(store);
            });
        });
        times.report("ratio_to_query");
        // The tool's own process, not this one.
        state.counters["peak_rss_mb"] = benchmark::Counter(peakMb);
    });
}

// Every row in one scan of the table, each read and let go: the floor of an export.
qint64 scanTable(EventStore& store) {
    qint64 characters = 0;
    store.scanEvents([&characters](const EventStore::ScannedEvent& scanned) {
        characters += scanned.event.text.size() + scanned.event.id + scanned.orderKey.size();
    });
    return characters;
}

void BM_ExportCsv(benchmark::State& state) {
    toolBenchmark(state, {QStringLiteral("export"), QStringLiteral("--csv"), QStringLiteral("OUTPUT/eventi.csv")},
                  scanTable);
}

void BM_ExportIcs(benchmark::State& state) {
    toolBenchmark(state, {QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("OUTPUT/eventi.ics")},
                  scanTable);
}

void BM_Today(benchmark::State& state) {
    toolBenchmark(state, {QStringLiteral("today")},
                  [](EventStore& store) { return qint64(store.listedOn(QDate::currentDate()).size()); });
}

// Every event by due date, a page at a time as the window's list reads them.
qint64 readAllByPages(EventStore& store) {
    const std::unique_ptr<EventSequence> all = store.all();
    qint64 characters = 0;
    for (qint64 first = 0; first < all->size(); first += 1000)
        characters += charactersOf(all->read(first, 1000));
    return characters;
}

void BM_List(benchmark::State& state) {
    toolBenchmark(state, {QStringLiteral("list")}, readAllByPages);
}

void BM_ListSearch(benchmark::State& state) {
    toolBenchmark(state, {QStringLiteral("list"), QStringLiteral("--search"), QStringLiteral("citta banca")},
                  readAllByPages);
}

void BM_IndexBuild(benchmark::State& state) {
    guarded(state, [&] {
        closeSession();
        const QString book = cachedBook(state.range(0));
        RunTimes times(state);
        qint64 blockedNs = 0;
        iterate(state, [&] {
            // A fresh start each time: the dates are read with the database's cache as cold as
            // the user's start finds it.
            auto program = std::make_unique<Program>(book);
            program->start();
            program->finishAction();
            QTreeWidgetItem* group = program->topNode(dateGroupNode);
            // From today's list on the screen to the dates in the index; the window stays the
            // user's meanwhile, save for the longest pass of its event loop.
            times.measure([&] {
                blockedNs += program->waitForIndexDates();
                program->tree->viewport()->repaint();
            });
            if (group->childCount() == 0)
                fail(QStringLiteral("the dates of the index were not filled"));
            program.reset();
        });
        times.report();
        if (state.iterations() > 0)
            state.counters["window_blocked_ms"] =
                benchmark::Counter(double(blockedNs) / 1e6 / double(state.iterations()));
    });
}

// A list opened from its index node, coming from another list, against its bare query.
void viewBenchmark(benchmark::State& state, const char* name, const QString& node, const QString& comingFrom,
                   const std::function<qint64(EventStore&)>& bareQuery, QString (*bookOf)(qint64) = cachedBook) {
    guarded(state, [&] {
        Program& program = openSession(name, state.range(0), bookOf);
        RunTimes times(state);
        iterate(state, [&] {
            program.open(comingFrom);
            const QPoint point = program.nodePoint(program.topNode(node));
            times.measure([&] {
                program.clickAt(point);
                program.finishAction();
            });
            times.query([&] { return bareQuery(program.store); },
                        [&] {
                            program.open(comingFrom);
                            program.open(node);
                        });
        });
        times.report("ratio_to_query");
    });
}

void BM_ViewToday(benchmark::State& state) {
    viewBenchmark(state, "BM_ViewToday", todayNode, storedNode,
                  [](EventStore& store) { return qint64(store.rollForward(benchToday).size()); });
}

// The same views of a book where one event in ten repeats by months, whose rules each page reads.
void BM_ViewTodayMonthly(benchmark::State& state) {
    viewBenchmark(
        state, "BM_ViewTodayMonthly", todayNode, storedNode,
        [](EventStore& store) { return qint64(store.rollForward(benchToday).size()); }, cachedBookWithMonthly);
}

void BM_ViewAllMonthly(benchmark::State& state) {
    viewBenchmark(
        state, "BM_ViewAllMonthly", storedNode, todayNode, [](EventStore& store) { return readShown(*store.all()); },
        cachedBookWithMonthly);
}

void BM_ViewExpiredMonthly(benchmark::State& state) {
    viewBenchmark(
        state, "BM_ViewExpiredMonthly", expiredNode, todayNode,
        [](EventStore& store) { return readShown(*store.expired(benchToday)); }, cachedBookWithMonthly);
}

void BM_ViewAll(benchmark::State& state) {
    viewBenchmark(state, "BM_ViewAll", storedNode, todayNode,
                  [](EventStore& store) { return readShown(*store.all()); });
}

void BM_ViewEdit(benchmark::State& state) {
    viewBenchmark(state, "BM_ViewEdit", editNode, todayNode, [](EventStore& store) { return readShown(*store.all()); });
}

void BM_ViewExpired(benchmark::State& state) {
    viewBenchmark(state, "BM_ViewExpired", expiredNode, todayNode,
                  [](EventStore& store) { return readShown(*store.expired(benchToday)); });
}

// A list opened from its index node in a program just started, whose connection holds in its cache
// only what start-up read, against its bare read on a fresh connection. The dates of the index
// are in first, as they are long before a user's first click.
void coldViewBenchmark(benchmark::State& state, qint64 events, const QString& node,
                       const std::function<qint64(EventStore&)>& bareQuery) {
    guarded(state, [&] {
        closeSession();
        const QString book = cachedBook(events);
        RunTimes times(state);
        iterate(state, [&] {
            auto program = std::make_unique<Program>(book);
            program->start();
            program->finishAction();
            program->waitForIndexDates();
            const QPoint point = program->nodePoint(program->topNode(node));
            times.measure([&] {
                program->clickAt(point);
                program->finishAction();
            });
            const WorkingCopy other(book);
            EventStore store;
            store.open(other.path(), benchPassword);
            times.query([&] { return bareQuery(store); });
            store.close();
            program.reset();
        });
        times.report("ratio_to_query");
    });
}

// The cold views, named as BM_ViewAll/1000000/cold, after their warm figures.
void registerColdViews() {
    const std::pair<const char*, std::function<qint64(EventStore&)>> views[] = {
        {"BM_ViewToday", [](EventStore& store) { return qint64(store.listedOn(benchToday).size()); }},
        {"BM_ViewAll", [](EventStore& store) { return readShown(*store.all()); }},
        {"BM_ViewEdit", [](EventStore& store) { return readShown(*store.all()); }},
        {"BM_ViewExpired", [](EventStore& store) { return readShown(*store.expired(benchToday)); }},
    };
    const std::map<std::string, QString> nodes = {{"BM_ViewToday", todayNode},
                                                  {"BM_ViewAll", storedNode},
                                                  {"BM_ViewEdit", editNode},
                                                  {"BM_ViewExpired", expiredNode}};
    for (const auto& [name, bareQuery] : views)
        for (qint64 events : {bookSizes[0], bookSizes[1], bookSizes[2], bookSizes[3], largestBook}) {
            const std::string full = std::string(name) + "/" + std::to_string(events) + "/cold";
            benchmark::RegisterBenchmark(full.c_str(),
                                         [events, node = nodes.at(name), bareQuery](benchmark::State& state) {
                                             coldViewBenchmark(state, events, node, bareQuery);
                                         })
                // Each iteration starts a program: a few are enough (the name gains /iterations:12).
                ->Iterations(coldIterations)
                ->Unit(benchmark::kMillisecond);
        }
}

// A random date node of the index whose date has events: until a change refreshes them, the
// dates that today's list moved events away from keep their nodes, empty.
QTreeWidgetItem* dateWithEvents(Program& program, Random& random) {
    QTreeWidgetItem* group = program.topNode(dateGroupNode);
    for (int tries = 0; tries < 1000; ++tries) {
        QTreeWidgetItem* node = group->child(static_cast<int>(random.between(0, group->childCount() - 1)));
        if (program.store.hasEventsOn(*IndexTree::date(node)))
            return node;
    }
    fail(QStringLiteral("no date node with events"));
}

void BM_ViewDate(benchmark::State& state) {
    guarded(state, [&] {
        Program& program = openSession("BM_ViewDate", state.range(0));
        Random random(static_cast<std::uint64_t>(state.range(0)));
        RunTimes times(state);
        iterate(state, [&] {
            program.open(todayNode);
            program.unfoldDates();
            QTreeWidgetItem* node = dateWithEvents(program, random);
            const QPoint point = program.nodePoint(node);
            times.measure([&] {
                program.clickAt(point);
                program.finishAction();
            });
            if (program.list->model()->rowCount() == 0)
                fail(QStringLiteral("no events on %1").arg(node->text(0)));
            // Another date, so that the query does not find the rows that the view just read.
            const QDate other = *IndexTree::date(dateWithEvents(program, random));
            times.query([&] { return qint64(program.store.dueOn(other).size()); });
        });
        times.report("ratio_to_query");
    });
}

// A list that shows every event, sorted by due date: the same rows from the other end.
void sortBenchmark(benchmark::State& state, const char* name, const QString& node) {
    guarded(state, [&] {
        Program& program = openSession(name, state.range(0));
        program.open(node);
        RunTimes times(state);
        iterate(state, [&] {
            times.measure([&] {
                program.clickHeader(dueDateColumn);
                program.finishAction();
            });
            times.query([&] { return readShown(*program.store.all(), true); });
        });
        times.report("ratio_to_query");
    });
}

void BM_Sort(benchmark::State& state) {
    sortBenchmark(state, "BM_Sort", storedNode);
}

void BM_SortEdit(benchmark::State& state) {
    sortBenchmark(state, "BM_SortEdit", editNode);
}

// The expired list, opened by next repetition, sorted by due date: the list is read anew.
void sortExpiredBenchmark(benchmark::State& state, const char* name, QString (*bookOf)(qint64)) {
    guarded(state, [&] {
        Program& program = openSession(name, state.range(0), bookOf);
        RunTimes times(state);
        iterate(state, [&] {
            program.open(todayNode);
            program.open(expiredNode);
            times.measure([&] {
                program.clickHeader(dueDateColumn);
                program.finishAction();
            });
            times.query([&] { return readShown(*program.store.expiredByDueDate(benchToday)); });
        });
        times.report("ratio_to_query");
    });
}

void BM_SortExpired(benchmark::State& state) {
    sortExpiredBenchmark(state, "BM_SortExpired", cachedBook);
}

// The same on a book made before the index that keeps this order.
void BM_SortExpiredWithoutIndex(benchmark::State& state) {
    sortExpiredBenchmark(state, "BM_SortExpiredWithoutIndex", cachedBookWithoutSpeedIndexes);
}

void BM_Scroll(benchmark::State& state) {
    guarded(state, [&] {
        Program& program = openSession("BM_Scroll", state.range(0));
        program.open(storedNode);
        QScrollBar* bar = program.list->verticalScrollBar();
        Random random(static_cast<std::uint64_t>(state.range(0)));
        RunTimes times(state);
        iterate(state, [&] {
            const int value = static_cast<int>(random.between(bar->minimum(), bar->maximum()));
            times.measure([&] {
                bar->setValue(value);
                program.finishAction();
            });
        });
        times.report();
    });
}

// The first row of the editing list due after today: only such a row can be saved as it is.
int firstFutureRow(const QAbstractItemModel& model) {
    int low = 0;
    int high = model.rowCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        const std::optional<QDate> due = parseScreenDate(model.index(middle, dueDateColumn).data().toString());
        if (due && *due <= benchToday)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The processor time of the whole process so far, every thread's.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A click on "Salva" timed to the list painted; the save must pass.
void timedSave(Program& program, RunTimes& times) {
    const int shown = program.messages.shown;
    times.measure([&] {
        program.click(Salva);
        program.finishAction();
    });
    if (program.messages.shown != shown + 1 || program.messages.last != savedMessage)
        fail(QStringLiteral("the save was refused: %1").arg(program.messages.last));
}

// A loaded event saved, with waitsForReread the next one only once the dates the save reads
// again on another thread have come, as at a user's pace.
void saveBenchmark(benchmark::State& state, const char* name, bool waitsForReread) {
    guarded(state, [&] {
        Program& program = openSession(name, state.range(0));
        program.open(editNode);
        const int first = firstFutureRow(*program.list->model());
        const int rows = program.list->model()->rowCount();
        if (first >= rows)
            fail(QStringLiteral("no event due after today"));
        Random random(static_cast<std::uint64_t>(state.range(0)));
        RunTimes times(state);
        // The floor: one row written by a bare connection, committed as the window's are (the
        // journal and the book synced, then the folder), which is most of a save's wait where the
        // disk is slow to sync. On a copy of its own: a commit to the window's book from another
        // connection is another program's change, which the window reads the book again for.
        const WorkingCopy other(cachedBook(state.range(0)));
        Database bare;
        bare.open(other.path(), benchPassword);
        // The text stays as the save left it, so that the window's list still shows the book.
        Statement write = bare.prepare("UPDATE dati SET info = info WHERE ID = :id");
        double cpuMs = 0;
        iterate(state, [&] {
            const int row = static_cast<int>(random.between(first, rows - 1));
            program.clickRow(row);
            const std::optional<QDate> due = parseScreenDate(program.box("txtscad")->text());
            if (!due || *due <= benchToday)
                fail(QStringLiteral("the row loaded is not due after today"));
            const std::optional<Event> loaded = program.eventList().listModel().event(row);
            program.box("txtinfo")->setText(eventText(random));
            program.finishAction();
            const double cpuBefore = processCpuMs();
            timedSave(program, times);
            cpuMs += processCpuMs() - cpuBefore;
            // A user's next save comes after the dates are read again; BM_SaveRightAfterSave does not wait.
            if (waitsForReread)
                program.waitForIndexReread();
            if (loaded) {
                times.query([&] {
                    write.reset();
                    write.bind(":id", loaded->id);
                    write.run();
                    return loaded->id;
                });
            }
        });
        state.counters["cpu_ms"] = benchmark::Counter(cpuMs / double(state.iterations()));
        times.report("ratio_to_query");
    });
}

void BM_Save(benchmark::State& state) {
    saveBenchmark(state, "BM_Save", true);
}

void BM_SaveRightAfterSave(benchmark::State& state) {
    saveBenchmark(state, "BM_SaveRightAfterSave", false);
}

void BM_Delete(benchmark::State& state) {
    guarded(state, [&] {
        Program& program = openSession("BM_Delete", state.range(0));
        program.open(editNode);
        Random random(static_cast<std::uint64_t>(state.range(0)));
        RunTimes times(state);
        iterate(state, [&] {
            const int rows = program.list->model()->rowCount();
            const int row = static_cast<int>(random.between(0, rows - 1));
            program.clickRow(row);
            const std::optional<Event> deleted = program.eventList().listModel().event(row);
            if (!deleted)
                fail(QStringLiteral("row %1 could not be read").arg(row));
            program.finishAction();
            times.measure([&] {
                program.click(Elimina);
                program.finishAction();
            });
            if (program.list->model()->rowCount() != rows - 1)
                fail(QStringLiteral("the event was not deleted"));
            // The same event back, its ID too, so that the book keeps its size and contents. The
            // index may have lost the node of its date; nothing here reads it. Then, as for a save,
            // the dates that the delete reads again come before the next one.
            program.store.addAll({*deleted});
            program.open(editNode);
            program.waitForIndexReread();
        });
        times.report();
    });
}

// Typing in the search box of the editing list: each keystroke timed from the key to the list
// painted, through the 14 keystrokes of "citta scadenza" in turn, from "c", which starts a word in
// four texts of five (the most of any letter), to the two words whole; a fresh search (Esc, Ctrl+F)
// before each round, off the clock. ratio_to_query compares with the bare full-text query of the
// same words on a connection of its own; slowest_ms is the slowest keystroke but the session's first,
// first_ms that one (typed at once after Ctrl+F, it waits for the list's order that Ctrl+F starts to
// read), rows the rows of the last list. Five rounds.
void BM_Search(benchmark::State& state) {
    guarded(state, [&] {
        Program& program = openSession("BM_Search", state.range(0));
        program.open(editNode);
        QWidget& window = program.window();
        QLineEdit* box = program.box("cerca");
        const QString phrase = QStringLiteral("citta scadenza");
        Database bare;
        bare.open(program.bookPath(), benchPassword, {.access = OpenOptions::Access::ReadOnly});
        RunTimes times(state);
        qint64 slowestNs = 0;
        qint64 firstNs = -1;
        int next = 0;
        iterate(state, [&] {
            if (next == 0) {
                if (box->isVisible())
                    QTest::keyClick(box, Qt::Key_Escape);
                QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
                program.finishAction();
                if (!box->hasFocus())
                    fail(QStringLiteral("Ctrl+F left the search box without the focus"));
            }
            const QString key(phrase[next]);
            const qint64 took = times.measure([&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
                QApplication::sendEvent(box, &press);
                program.finishAction();
            });
            if (firstNs < 0)
                firstNs = took;
            else
                slowestNs = std::max(slowestNs, took);
            const QString typed = phrase.left(next + 1);
            if (box->text() != typed)
                fail(QStringLiteral("the box holds %1 instead of %2").arg(box->text(), typed));
            times.query([&] { return qint64(SearchIndex::matching(bare, SearchIndex::words(typed), true).size()); });
            next = (next + 1) % int(phrase.size());
        });
        times.report("ratio_to_query");
        state.counters["slowest_ms"] = benchmark::Counter(double(slowestNs) / 1e6);
        state.counters["first_ms"] = benchmark::Counter(double(firstNs) / 1e6);
        state.counters["rows"] = benchmark::Counter(program.list->model()->rowCount());
    });
}

// The first keystroke of a search ("c", which starts a word in four texts of five) in the editing
// list of a program just started, 0.3 s after Ctrl+F as a quick typist's: the connection's cache
// holds what start-up and the list's first page read, not the text index's blocks.
void BM_SearchCold(benchmark::State& state) {
    guarded(state, [&] {
        closeSession();
        const QString book = cachedBook(state.range(0));
        RunTimes times(state);
        iterate(state, [&] {
            auto program = std::make_unique<Program>(book);
            program->start();
            program->finishAction();
            program->waitForIndexDates();
            program->waitForSearchIndex();
            program->open(editNode);
            QTest::keyClick(&program->window(), Qt::Key_F, Qt::ControlModifier);
            program->finishAction();
            QTest::qWait(300);
            QLineEdit* box = program->box("cerca");
            times.measure([&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
                QApplication::sendEvent(box, &press);
                program->finishAction();
            });
            if (box->text() != u"c")
                fail(QStringLiteral("the box holds %1").arg(box->text()));
            program.reset();
        });
        times.report();
    });
}

// The book as one that has synced every event with a calendar server holding calendarEvents of
// them: the server gets its events by another device's PUTs, the book's own are marked as synced
// (a server listing only what changed since its token never names them again), and a first sync
// takes the server's into the book and its token. Radicale's listing of a very large calendar
// alone would take tens of seconds, so the calendar stays small.
class SyncedCalendar {
public:
    SyncedCalendar(const QString& book, int calendarEvents)
        : server_(test::CalendarServer::Kind::Radicale) {
        if (!server_.start())
            fail(QStringLiteral("Radicale did not start: %1").arg(server_.log()));
        phone_ = std::make_unique<test::OtherDevice>(server_.calendarUrl(), server_.user(), server_.password());
        Random random(7);
        for (int i = 0; i < calendarEvents; ++i) {
            const QString href = phone_->hrefOf(QStringLiteral("bench-%1.ics").arg(i));
            if (phone_->put(href, body(i, random)).status / 100 != 2)
                fail(QStringLiteral("the server took no event %1").arg(i));
        }
        const QString url = server_.calendarUrl().toString();
        account_ = {url, url, server_.user(), server_.calendarName(), {}, false};
        SyncLedger ledger;
        ledger.open(book, benchPassword);
        ledger.setAccount(account_);
        {
            Database database;
            database.open(book, benchPassword);
            Transaction transaction(database);
            // Their resources' paths in the calendar, where a change the window makes (the start-up's
            // moves) goes.
            const QByteArray path = server_.calendarUrl().path(QUrl::FullyEncoded).toUtf8();
            database.execute(("INSERT INTO vant_sync_item (uid, event_id, href, etag, born_on_server, rule_in_days, "
                              "synced_due, synced_rip, synced_text, created_generation) SELECT ID || '-bench@vant', "
                              "ID, '" +
                              path +
                              "' || ID || '-bench@vant.ics', X'', 0, 1, CAST(scadenza AS INTEGER), rip, info, 0 FROM "
                              "dati")
                                 .constData());
            transaction.commit();
        }
        CalDavClient client(serverAccountOf(account_, server_.password()));
        const SyncReport first =
            syncCalendar(ledger, client, {benchToday, QDateTime::currentDateTimeUtc(), false, nullptr});
        if (first.received != calendarEvents || first.sent != 0)
            fail(QStringLiteral("the first sync received %1 and sent %2").arg(first.received).arg(first.sent));
        etags_ = phone_->list();
        qputenv("VANT_SYNC_PASSWORD", server_.password().toUtf8());
    }
    ~SyncedCalendar() { qunsetenv("VANT_SYNC_PASSWORD"); }

    // Another device changes count of the server's events.
    void changeOnServer(int count) {
        Random random(static_cast<std::uint64_t>(++round_));
        auto it = etags_.begin();
        std::advance(it, (round_ * count) % int(etags_.size()));
        for (int i = 0; i < count; ++i, ++it) {
            if (it == etags_.end())
                it = etags_.begin();
            const QString name = it->first.section(u'/', -1);
            const int number = name.mid(6).chopped(4).toInt();
            const test::OtherDevice::Answer answer = phone_->put(it->first, body(number, random), it->second);
            if (answer.status / 100 != 2)
                fail(QStringLiteral("the server refused a change: HTTP %1").arg(answer.status));
        }
        etags_ = phone_->list();
    }

private:
    static QByteArray body(int number, Random& random) {
        QString text = eventText(random);
        text.replace(u',', u' ').replace(u';', u' ').replace(u'\\', u' ');
        return test::OtherDevice::event(QStringLiteral("bench-%1@phone").arg(number), text,
                                        benchToday.addDays(random.between(1, 3650)));
    }

    test::CalendarServer server_;
    std::unique_ptr<test::OtherDevice> phone_;
    SyncAccountRecord account_;
    std::map<QString, QByteArray> etags_;
    int round_ = 0;
};

// Passes the window's events until done or for at most waitMs, noting in longestNs (unless null)
// the longest pass; whether done came.
bool passEventsUntil(const std::function<bool()>& done, qint64 waitMs, qint64* longestNs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > waitMs)
            return false;
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents();
        if (longestNs)
            *longestNs = std::max(*longestNs, pass.nsecsElapsed());
        QThread::yieldCurrentThread();
    }
    return true;
}

// A window started on a copy of book, synced with a calendar of 1,000 events, its first sync done.
struct WindowUnderSync {
    explicit WindowUnderSync(const QString& book)
        : program(book)
        , calendar(program.bookPath(), 1000) {
        program.start();
        program.finishAction();
        program.waitForIndexDates();
        indicator = control<QToolButton>(program.window(), QStringLiteral("statoSincronizzazione"));
        passUntil(
            [&] {
                sync = program.window().findChild<BackgroundSync*>(QStringLiteral("sincronizzazione"));
                return sync && indicator->toolTip().startsWith(u"Ultima sincronizzazione") && !sync->isSyncing();
            },
            nullptr);
    }

    // Passes the window's events until done, noting in longestNs (unless null) the longest pass.
    void passUntil(const std::function<bool()>& done, qint64* longestNs) const {
        if (!passEventsUntil(done, 600000, longestNs))
            fail(QStringLiteral("the sync did not end: %1").arg(indicator->toolTip()));
    }

    Program program;
    SyncedCalendar calendar;
    QToolButton* indicator = nullptr;
    BackgroundSync* sync = nullptr;
};

// A save made while the window syncs 100 changes from a calendar of 1,000 events: the time is the
// save's, from the click to the list painted. longest_pause_ms is the longest the window's event
// loop was kept from the user during the sync, the save itself left out; sync_ms how long the
// sync took.
void BM_SaveDuringSync(benchmark::State& state) {
    guarded(state, [&] {
        closeSession();
        WindowUnderSync under(cachedBook(state.range(0)));
        Program& program = under.program;
        BackgroundSync* sync = under.sync;
        QToolButton* indicator = under.indicator;
        const auto passUntil = [&under](const std::function<bool()>& done, qint64* longestNs) {
            under.passUntil(done, longestNs);
        };
        program.open(editNode);
        const int first = firstFutureRow(*program.list->model());
        Random random(static_cast<std::uint64_t>(state.range(0)));
        RunTimes times(state);
        qint64 longestPauseNs = 0;
        qint64 syncNs = 0;
        int syncs = 0;
        int savesDuringSync = 0;
        iterate(state, [&] {
            under.calendar.changeOnServer(100);
            // One of the book's own events, which the sync leaves alone.
            int row = 0;
            do
                row = static_cast<int>(random.between(first, program.list->model()->rowCount() - 1));
            while (program.eventList().listModel().event(row).value_or(Event{}).id > state.range(0));
            program.clickRow(row);
            program.box("txtinfo")->setText(eventText(random));
            program.finishAction();
            QElapsedTimer took;
            took.start();
            sync->syncNow();
            // Into the sync: on a large book past its listing, reading and writing the book.
            const qint64 into = state.range(0) >= 100000 ? 300 : 20;
            passUntil([&] { return took.elapsed() > into || !sync->isSyncing(); }, &longestPauseNs);
            if (sync->isSyncing())
                ++savesDuringSync;
            timedSave(program, times);
            passUntil([&] { return !sync->isSyncing(); }, &longestPauseNs);
            syncNs += took.nsecsElapsed();
            ++syncs;
            if (!indicator->toolTip().startsWith(u"Ultima sincronizzazione"))
                fail(QStringLiteral("the sync failed: %1").arg(indicator->toolTip()));
        });
        times.report();
        state.counters["longest_pause_ms"] = benchmark::Counter(double(longestPauseNs) / 1e6);
        state.counters["saves_during_sync"] = benchmark::Counter(savesDuringSync);
        state.counters["sync_ms"] = benchmark::Counter(syncs > 0 ? double(syncNs) / syncs / 1e6 : 0);
    });
}

// A save made while the window makes the first sync of the whole book to an empty calendar on a
// real Xandikos, none of its events sent before: the time is the save's, from the click to the list
// painted, each save a second further into the sync. longest_pause_ms is the longest the window's
// event loop was kept from the user meanwhile, the saves left out; the sync is cancelled by quitting.
void BM_SaveDuringFirstSync(benchmark::State& state) {
    guarded(state, [&] {
        closeSession();
        test::CalendarServer server(test::CalendarServer::Kind::Xandikos);
        if (!server.start())
            fail(QStringLiteral("Xandikos did not start: %1").arg(server.log()));
        Program program(cachedBook(state.range(0)));
        {
            const QString url = server.calendarUrl().toString();
            SyncLedger ledger;
            ledger.open(program.bookPath(), benchPassword);
            ledger.setAccount({url, url, server.user(), server.calendarName(), {}, false});
        }
        // Xandikos asks for no login; the window syncs only with a password.
        qputenv("VANT_SYNC_PASSWORD", "unused");
        program.start();
        program.finishAction();
        program.waitForIndexDates();
        BackgroundSync* sync = nullptr;
        qint64 longestPauseNs = 0;
        const bool began = passEventsUntil(
            [&] {
                sync = program.window().findChild<BackgroundSync*>(QStringLiteral("sincronizzazione"));
                return sync && sync->isSyncing();
            },
            6000, nullptr);
        if (!began)
            fail(QStringLiteral("the window did not begin its first sync: %1")
                     .arg(control<QToolButton>(program.window(), QStringLiteral("statoSincronizzazione"))->toolTip()));
        program.open(editNode);
        const int first = firstFutureRow(*program.list->model());
        Random random(static_cast<std::uint64_t>(state.range(0)));
        RunTimes times(state);
        int savesDuringSync = 0;
        qint64 slowestSaveNs = 0;
        iterate(state, [&] {
            passEventsUntil([] { return false; }, 1000, &longestPauseNs);
            program.clickRow(static_cast<int>(random.between(first, program.list->model()->rowCount() - 1)));
            program.box("txtinfo")->setText(eventText(random));
            program.finishAction();
            if (sync->isSyncing())
                ++savesDuringSync;
            QElapsedTimer save;
            save.start();
            timedSave(program, times);
            slowestSaveNs = std::max(slowestSaveNs, save.nsecsElapsed());
        });
        times.report();
        state.counters["slowest_save_ms"] = benchmark::Counter(double(slowestSaveNs) / 1e6);
        state.counters["longest_pause_ms"] = benchmark::Counter(double(longestPauseNs) / 1e6);
        state.counters["saves_during_sync"] = benchmark::Counter(savesDuringSync);
        qunsetenv("VANT_SYNC_PASSWORD");
    });
}

// A sync of 100 changes from a calendar of 1,000 events while the list of expired events is shown:
// longest_pause_ms is the longest the window's event loop was kept from the user meanwhile, the
// list shown again with what arrived included.
void BM_SyncUnderExpiredList(benchmark::State& state) {
    guarded(state, [&] {
        closeSession();
        WindowUnderSync under(cachedBook(state.range(0)));
        under.program.open(expiredNode);
        qint64 longestPauseNs = 0;
        iterate(state, [&] {
            under.calendar.changeOnServer(100);
            QElapsedTimer took;
            took.start();
            under.sync->syncNow();
            under.passUntil([&] { return !under.sync->isSyncing(); }, &longestPauseNs);
            // The list shown again, and its size counted behind it.
            under.passUntil([&] { return took.elapsed() > 1000; }, &longestPauseNs);
            if (!under.indicator->toolTip().startsWith(u"Ultima sincronizzazione"))
                fail(QStringLiteral("the sync failed: %1").arg(under.indicator->toolTip()));
        });
        state.counters["longest_pause_ms"] = benchmark::Counter(double(longestPauseNs) / 1e6);
        state.counters["rows"] = benchmark::Counter(under.program.list->model()->rowCount());
    });
}

// The whole print job into a printer that drops the lines: what the program itself costs.
void BM_PrintDiscarded(benchmark::State& state) {
    guarded(state, [&] {
        Program& program = openSession("BM_PrintDiscarded", state.range(0));
        program.open(storedNode);
        const qint64 rows = program.list->model()->rowCount();
        RunTimes times(state);
        iterate(state, [&] {
            times.measure([&] {
                program.click(Stampa);
                program.finishAction();
            });
            // The heading, an empty line and the header line come before the rows.
            if (program.printer.lines != rows + 3)
                fail(QStringLiteral("%1 lines printed for %2 rows").arg(program.printer.lines).arg(rows));
            times.query([&] { return readAll(*program.store.all()); });
        });
        times.report("ratio_to_query");
    });
}

// The lines drawn into a PDF file as bare as Qt allows: the floor of a print.
qint64 drawIntoPdf(const QStringList& lines, const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter(&writer);
    const QFont font = QtLinePrinter::listFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font, &writer);
    const qreal pageHeight = writer.height();
    const qint64 perPage = std::max<qint64>(1, 1 + qint64((pageHeight - metrics.height()) / metrics.lineSpacing()));
    for (qsizetype line = 0; line < lines.size(); ++line) {
        const qint64 onPage = line % perPage;
        if (line > 0 && onPage == 0)
            writer.newPage();
        painter.drawText(QPointF(0, qreal(onPage) * metrics.lineSpacing() + metrics.ascent()), lines.at(line));
    }
    painter.end();
    return QFileInfo(path).size();
}

// The full list printed to a PDF file through the real printer, against the same lines drawn bare
// into a PDF file.
void BM_Print(benchmark::State& state) {
    guarded(state, [&] {
        Program& program = openSession("BM_Print", state.range(0), cachedBook, Program::Printing::ToPdf);
        program.open(storedNode);
        const qint64 rows = program.list->model()->rowCount();
        const EventListModel& model = program.eventList().listModel();
        const QStringList lines =
            PrintedList(benchToday, storedNode, program.eventList().printColumns(), rows,
                        [&model](qint64 first, qint64 count) { return model.rowCells(first, count); })
                .lines(0, rows + 3);
        const QTemporaryDir bare;
        RunTimes times(state);
        iterate(state, [&] {
            times.measure([&] {
                program.click(Stampa);
                program.finishAction();
            });
            if (program.pdfPrinter.lines != rows + 3 || QFileInfo(program.pdfPrinter.path()).size() == 0)
                fail(QStringLiteral("%1 lines printed for %2 rows").arg(program.pdfPrinter.lines).arg(rows));
            times.query([&] { return drawIntoPdf(lines, bare.filePath(QStringLiteral("bare.pdf"))); });
        });
        times.report("ratio_to_query");
    });
}

// The line layout alone: every line of the full list, from cell texts made beforehand. A million
// rows of cells would not fit beside the program: past 100,000 rows the cells of the first
// 100,000 come round again, which costs the layout the same.
void BM_PrintLayout(benchmark::State& state) {
    guarded(state, [&] {
        Program& program = openSession("BM_PrintLayout", state.range(0));
        program.open(storedNode);
        const qint64 rowCount = program.list->model()->rowCount();
        const std::vector<QStringList> cellPool =
            program.eventList().listModel().rowCells(0, std::min<qint64>(rowCount, 100000));
        const QVector<PrintColumn> printColumns = program.eventList().printColumns();
        const auto cells = [&](qint64 first, qint64 count) {
            std::vector<QStringList> rows;
            rows.reserve(std::size_t(count));
            for (qint64 i = first; i < std::min(first + count, rowCount); ++i)
                rows.push_back(cellPool[std::size_t(i) % cellPool.size()]);
            return rows;
        };
        RunTimes times(state);
        iterate(state, [&] {
            qint64 lines = 0;
            times.measure([&] {
                const PrintedList list(benchToday, QStringLiteral("Lista Eventi Memorizzati"), printColumns, rowCount,
                                       cells);
                // A page at a time, as the printer asks.
                for (qint64 first = 0; first < list.lineCount(); first += 50)
                    lines += list.lines(first, 50).size();
            });
            if (lines != rowCount + 3)
                fail(QStringLiteral("%1 lines laid out for %2 rows").arg(lines).arg(rowCount));
        });
        times.report();
    });
}

} // namespace

// Real time in milliseconds. UseRealTime, UseManualTime and Iterations would each add a suffix
// to the names (BM_ViewAll/100000/real_time); the Time column is real time all the same, and the
// clock runs only inside RunTimes::measure.
#define VANT_BENCHMARK(function)                                                                                       \
    BENCHMARK(function)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
// The same, and on the book of ten million events.
#define VANT_LARGE_BENCHMARK(function) VANT_BENCHMARK(function)->Arg(largestBook)

VANT_LARGE_BENCHMARK(BM_Startup);
// Timed by hand (the name gains /manual_time): the program's exit after its report is not the user's wait.
VANT_LARGE_BENCHMARK(BM_StartupExec)->UseManualTime();
VANT_LARGE_BENCHMARK(BM_IndexBuild);
VANT_LARGE_BENCHMARK(BM_ViewToday);
VANT_LARGE_BENCHMARK(BM_ViewAll);
VANT_LARGE_BENCHMARK(BM_ViewEdit);
VANT_LARGE_BENCHMARK(BM_ViewExpired);
VANT_LARGE_BENCHMARK(BM_ViewDate);
VANT_LARGE_BENCHMARK(BM_Sort);
VANT_LARGE_BENCHMARK(BM_SortEdit);
VANT_LARGE_BENCHMARK(BM_SortExpired);
BENCHMARK(BM_ViewTodayMonthly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewAllMonthly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewExpiredMonthly)->Arg(1000000)->Unit(benchmark::kMillisecond);
VANT_BENCHMARK(BM_SortExpiredWithoutIndex);
VANT_LARGE_BENCHMARK(BM_Scroll);
VANT_LARGE_BENCHMARK(BM_Save);
VANT_BENCHMARK(BM_SaveRightAfterSave);
VANT_LARGE_BENCHMARK(BM_Delete);
VANT_LARGE_BENCHMARK(BM_Search)->Iterations(70);
VANT_LARGE_BENCHMARK(BM_SearchCold)->Iterations(coldIterations);
BENCHMARK(BM_SaveDuringSync)->Arg(1000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDuringFirstSync)->Arg(1000000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncUnderExpiredList)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
VANT_BENCHMARK(BM_PrintDiscarded);
// A million lines take over a minute to draw into a PDF file.
BENCHMARK(BM_Print)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
VANT_BENCHMARK(BM_PrintLayout);
VANT_LARGE_BENCHMARK(BM_ExportCsv);
VANT_LARGE_BENCHMARK(BM_ExportIcs);
VANT_LARGE_BENCHMARK(BM_Today);
VANT_BENCHMARK(BM_List);
VANT_BENCHMARK(BM_ListSearch);

} // namespace vant::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vant::bench::registerColdViews();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    vant::bench::closeSession();
    benchmark::Shutdown();
    return 0;
}
