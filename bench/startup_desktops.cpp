// BM_Startup/1000/<desktop>: start-ups that find the password as the program does, each in a child
// process of its own on a desktop set up for it: a private session bus (dbus-run-session) with
// gnome-keyring running, with it installed but not started, and no session bus at all; and, as the
// measure of a process's own start, one given the password that asks no source. The child
// reports its own time from main() to today's list painted; ratio_to_key_and_query compares it
// with opening the book and reading today's list in this process, plus, for a book whose password
// is in the running keyring, one bare ReadPasswordJob timed in the same session. Google Benchmark
// names a benchmark on the child's clock with /manual_time at the end.
#include "book_generator.h"
#include "core/error.h"
#include "store/book_maintenance.h"
#include "store/book_password_notes.h"
#include "store/event_store.h"
#include "store/password_sources.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace vant::bench {

namespace {

enum class Desktop { KeyringRunning, KeyringNotStarted, NoBus };

struct Case {
    const char* name;
    Desktop desktop;
    // Whether the book has a password of its own, kept in the keyring; otherwise the default one.
    bool ownPassword;
    // Whether the child is given the password, as the in-process BM_Startup is, and asks no source.
    bool given = false;
};

const Case cases[] = {
    {"BM_Startup/1000/gnome-keyring", Desktop::KeyringRunning, false},
    {"BM_Startup/1000/gnome-keyring-not-started", Desktop::KeyringNotStarted, false},
    {"BM_Startup/1000/no-bus", Desktop::NoBus, false},
    {"BM_Startup/1000/gnome-keyring-own-password", Desktop::KeyringRunning, true},
    {"BM_Startup/1000/no-bus-password-given", Desktop::NoBus, false, true},
};

QString childPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vant-startup-child"));
}

QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

// What one start-up in its session reported, in ns; read is zero when not asked for.
struct ChildTimes {
    qint64 startup = 0;
    qint64 application = 0;
    qint64 read = 0;
    QString failure;
};

ChildTimes runOnDesktop(const Case& which, const QString& book, const QString& notes, const QString& home) {
    const QString child = shellQuoted(childPath());
    QString script;
    if (which.desktop == Desktop::KeyringRunning) {
        // Unlocked with a password of the session's own, as a login does; the write waits until
        // the keyring answers, so that it runs before the start-up.
        script += QStringLiteral("printf %s bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
                                 "gnome-keyring-daemon --start --components=secrets >/dev/null && ");
        const QString password = which.ownPassword ? benchPassword : QStringLiteral("altro libro");
        const QString key = which.ownPassword ? secretKey(book) : QStringLiteral("/altro/libro.mdb");
        script += QStringLiteral("%1 write %2 %3 && ").arg(child, shellQuoted(key), shellQuoted(password));
        if (which.ownPassword)
            script += QStringLiteral("%1 read %2 && ").arg(child, shellQuoted(key));
    }
    script += QStringLiteral("%1 startup %2 %3").arg(child, shellQuoted(book), shellQuoted(notes));
    if (which.given)
        script += u' ' + shellQuoted(defaultBookPassword());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VANT_DB_PASSWORD"));
    // The keyring's files and sockets stay in the run's own folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(home).filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(QDir(home).filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess process;
    if (which.desktop == Desktop::NoBus) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + QDir(home).filePath(QStringLiteral("no-bus")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    } else {
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("dbus-run-session"),
                      {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    }
    ChildTimes times;
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        times.failure = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (times.failure.isEmpty())
            times.failure = QStringLiteral("the child did not finish");
        return times;
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("startup "))
            times.startup = line.mid(8).toLongLong();
        else if (line.startsWith("application "))
            times.application = line.mid(12).toLongLong();
        else if (line.startsWith("read "))
            times.read = line.mid(5).toLongLong();
    }
    if (times.startup == 0)
        times.failure = QStringLiteral("no time reported");
    return times;
}

void startupOnDesktop(benchmark::State& state, const Case& which) {
    try {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            state.SkipWithError("needs dbus-run-session and gnome-keyring-daemon");
            return;
        }
        // The cached book, under the default password unless it keeps its own.
        const WorkingCopy prepared(cachedBook(1000));
        const QString password = which.ownPassword ? benchPassword : defaultBookPassword();
        if (!which.ownPassword)
            changeBookPassword(prepared.path(), benchPassword, password);
        qint64 startupNs = 0;
        qint64 baselineNs = 0;
        qint64 readNs = 0;
        qint64 applicationNs = 0;
        for (auto _ : state) {
            const QTemporaryDir home;
            const WorkingCopy book(prepared.path());
            const WorkingCopy other(prepared.path());
            const QString notesFile = QDir(home.path()).filePath(QStringLiteral("books.ini"));
            if (which.ownPassword)
                BookPasswordNotes(notesFile).noteOwnPassword(book.path());
            const ChildTimes times = runOnDesktop(which, book.path(), notesFile, home.path());
            if (!times.failure.isEmpty()) {
                state.SkipWithError(times.failure.toStdString().c_str());
                return;
            }
            state.SetIterationTime(double(times.startup) / 1e9);
            startupNs += times.startup;
            readNs += times.read;
            applicationNs += times.application;

            EventStore store;
            QElapsedTimer timer;
            timer.start();
            store.open(other.path(), password);
            benchmark::DoNotOptimize(store.rollForward(benchToday).size());
            baselineNs += timer.nsecsElapsed();
        }
        if (baselineNs + readNs > 0) {
            state.counters["ratio_to_key_and_query"] =
                benchmark::Counter(double(startupNs) / double(baselineNs + readNs));
            // The same from QApplication on: what the in-process BM_Startup measures.
            state.counters["ratio_after_qapplication"] =
                benchmark::Counter(double(startupNs - applicationNs) / double(baselineNs + readNs));
        }
        state.counters["qapplication_ms"] =
            benchmark::Counter(double(applicationNs) / 1e6 / double(state.iterations()));
        if (which.ownPassword)
            state.counters["read_job_ms"] =
                benchmark::Counter(double(readNs) / 1e6 / double(state.iterations()), benchmark::Counter::kDefaults);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

const bool registered = [] {
    for (const Case& which : cases)
        benchmark::RegisterBenchmark(which.name, [&which](benchmark::State& state) { startupOnDesktop(state, which); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

} // namespace vant::bench
