// Filling and sorting the event list with 100,000 events, on a real main window.
#include "app/clock.h"
#include "app/index_builder.h"
#include "print/qt_line_printer.h"
#include "store/connection.h"
#include "store/database_file.h"
#include "store/day_number.h"
#include "store/shared_variables.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/frmsca.h"
#include "ui/main_window/index_tree.h"
#include "ui/message_boxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int eventCount = 100000;
const QString password = QStringLiteral("bench-password");

// The database, built once per process, and a started main window on it.
struct Setup {
    QTemporaryDir dir;
    vant::SharedVariables module;
    vant::SystemClock clock;
    vant::QtMessageBoxes messages;
    vant::QtLinePrinter printer;
    std::unique_ptr<vant::Frmsca> window;
    std::vector<vant::ListRow> rows;

    Setup() {
        const QString path = vant::databasePath(dir.path());
        vant::createDatabase(path, password);
        vant::Connection connection;
        connection.open(path, password);
        const qint64 firstDay = vant::toDayNumber(QDate(2003, 1, 1));
        {
            vant::Transaction transaction(connection);
            for (int i = 0; i < eventCount; ++i)
                // Ten years of due dates, not stored in date order.
                connection.execute(QStringLiteral("INSERT INTO dati (scadenza, rip, info) VALUES (?, ?, ?)"),
                                   {firstDay + (i * 7919LL) % 3650, i % 31,
                                    QStringLiteral("Evento numero %1 da ricordare per tempo").arg(i)});
            transaction.commit();
        }
        connection.close();

        module.connessione.open(path, password);
        window = std::make_unique<vant::Frmsca>(module, clock, messages, printer);
        window->indice->setImageList(&window->imgl1);
        window->lsteve->setColumnHeaderIcons(&window->imgl);
        window->show();
        vant::carica_indice(*window->indice, module);
        window->indice->selectNode(1);

        rows.reserve(eventCount);
        for (int i = 0; i < eventCount; ++i)
            rows.push_back({QString::number(i + 1), QStringLiteral("05/03/2003"), QString::number(i % 31),
                            QStringLiteral("Evento numero %1 da ricordare per tempo").arg(i)});
    }
};

Setup* setup = nullptr;

// Lets the view lay out and paint what it scheduled, as the event loop would.
void settle() {
    QCoreApplication::processEvents();
}

void BM_FullListFill(benchmark::State& state) {
    for (auto _ : state) {
        setup->window->start_aggiorna_scadenze();
        settle();
    }
    state.counters["rows"] = setup->window->lsteve->listModel().rowCount();
}
BENCHMARK(BM_FullListFill)->Unit(benchmark::kMillisecond);

void BM_ColumnSort(benchmark::State& state) {
    setup->window->start_aggiorna_scadenze();
    settle();
    for (auto _ : state) {
        Q_EMIT setup->window->lsteve->columnClick(1);
        settle();
    }
    state.counters["rows"] = setup->window->lsteve->listModel().rowCount();
}
BENCHMARK(BM_ColumnSort)->Unit(benchmark::kMillisecond);

void BM_ModelFill(benchmark::State& state) {
    vant::EventListModel model;
    model.setLayout({{QString(), 0, vant::ColumnAlignment::Left, 0},
                     {QStringLiteral("Scadenza"), 1050, vant::ColumnAlignment::Centre, 1},
                     {QStringLiteral("Rip."), 600, vant::ColumnAlignment::Right, 0},
                     {QStringLiteral("Evento"), 7000, vant::ColumnAlignment::Left, 0}});
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<vant::ListRow> rows = setup->rows;
        state.ResumeTiming();
        model.setRows(std::move(rows));
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_ModelFill)->Unit(benchmark::kMillisecond);

void BM_ScrollPage(benchmark::State& state) {
    setup->window->start_aggiorna_scadenze();
    settle();
    QScrollBar* bar = setup->window->lsteve->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        setup->window->lsteve->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);

// The list of 100,000 events must fill, and re-sort, well within a second.
constexpr qint64 budgetMs = 1000;

bool withinBudget(const char* what, const std::function<void()>& action) {
    std::vector<qint64> times;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        action();
        settle();
        times.push_back(timer.elapsed());
    }
    std::sort(times.begin(), times.end());
    const qint64 median = times[1];
    std::printf("%s: %lld ms (budget %lld ms)\n", what, static_cast<long long>(median),
                static_cast<long long>(budgetMs));
    return median < budgetMs;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        Setup built;
        setup = &built;
        benchmark::RunSpecifiedBenchmarks();
        const bool fill = withinBudget("fill of 100000 events", [] { setup->window->start_aggiorna_scadenze(); });
        const bool sort = withinBudget("sort of 100000 events", [] { Q_EMIT setup->window->lsteve->columnClick(1); });
        setup = nullptr;
        if (!fill || !sort) {
            std::printf("over budget\n");
            return 1;
        }
    }
    benchmark::Shutdown();
    return 0;
}
