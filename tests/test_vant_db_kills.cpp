// A killed create or backup leaves its target either absent or a whole book that opens, and never
// anything that stands in the way of another try: the tool's binary is started and killed at
// random moments of its run.
#include "core/error.h"
#include "store/database.h"
#include "support/files.h"
#include "support/random_kills.h"
#include "support/test_book.h"
#include "support/tool_run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using vant::Database;
using vant::OpenOptions;
using vant::Statement;
using vant::test::TestBook;

namespace {

// A run of the tool's binary, started at once and killed on demand.
class ToolProcess {
public:
    explicit ToolProcess(const QStringList& arguments) {
        // Everything exec needs is made before the fork: the child of a threaded process only execs.
        std::vector<QByteArray> words{QFile::encodeName(vant::test::toolBinaryPath)};
        for (const QString& argument : arguments)
            words.push_back(QFile::encodeName(argument));
        std::vector<QByteArray> environment;
        for (const QString& entry : vant::test::toolEnvironment().toStringList())
            environment.push_back(entry.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~ToolProcess() {
        if (pid_ > 0 && !ended_)
            kill();
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Kills the run unless it has ended; returns whether it had ended by itself, with status 0.
    bool kill() {
        ::kill(pid_, SIGKILL);
        return wait();
    }
    bool wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// The events of a book, or nothing when it does not open whole with the password.
std::optional<qint64> eventsIn(const QString& path) {
    try {
        Database database;
        database.open(path, TestBook::password, {.access = OpenOptions::Access::ReadOnly});
        Statement check = database.prepare("PRAGMA quick_check");
        if (!check.step() || check.text(0) != u"ok")
            return std::nullopt;
        Statement count = database.prepare("SELECT count(*) FROM dati");
        return count.step() ? std::optional<qint64>(count.integer(0)) : std::nullopt;
    } catch (const vant::Error&) {
        return std::nullopt;
    }
}

} // namespace

class TestVantDbKills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedRun_leavesAWholeBookOrNone_data();
    void killedRun_leavesAWholeBookOrNone();
};

void TestVantDbKills::killedRun_leavesAWholeBookOrNone_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("create") << "create";
    QTest::newRow("backup") << "backup";
}

void TestVantDbKills::killedRun_leavesAWholeBookOrNone() {
    QFETCH(QString, command);
    QRandomGenerator random = vant::test::killMoments();

    TestBook book;
    qint64 events = 0;
    if (command == u"backup") {
        // Enough pages that the copy takes a while to write.
        for (int i = 0; i < 300; ++i)
            book.add(QDate(2003, 7, 1).addDays(i), i % 7, QStringLiteral("evento %1 ").arg(i).repeated(40));
        events = 300;
    }
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/nuovo.mdb");
    const QStringList arguments = command == u"create"
                                      ? QStringList{command, target}
                                      : QStringList{command, QStringLiteral("--db"), book.path(), target};

    // How long a whole run takes here, to spread the kills over it: the fastest of three, since a
    // first run on a loaded machine can take far longer than the runs that follow.
    qint64 runMicroseconds = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            ToolProcess run(arguments);
            QVERIFY(run.wait());
        }
        runMicroseconds = std::min(runMicroseconds, qMax<qint64>(timer.nsecsElapsed() / 1000, 1000));
        QCOMPARE(eventsIn(target), std::optional<qint64>(events));
        QVERIFY(QFile::remove(target));
    }

    const int wanted = vant::test::killsWanted("VANT_TOOL_KILLS", 50);
    int kills = 0;
    int whole = 0;
    int finished = 0;
    for (int attempt = 0; kills < wanted; ++attempt) {
        QVERIFY2(attempt < wanted * 4, "the runs end before they are killed");
        ToolProcess run(arguments);
        ::usleep(useconds_t(random.bounded(runMicroseconds + runMicroseconds / 4)));
        const bool ended = run.kill();
        if (ended) {
            ++finished;
        } else {
            ++kills;
        }
        if (!QFileInfo::exists(target)) {
            QVERIFY2(!ended, "a run that ended made its book");
            continue;
        }
        QVERIFY2(!QFileInfo(target).isSymLink() && QFileInfo(target).isFile(), qPrintable(target));
        QCOMPARE(eventsIn(target), std::optional<qint64>(events));
        if (!ended)
            ++whole;
        QVERIFY(QFile::remove(target));
    }
    // Whatever the kills left in the folder, a new run makes its book, and takes away what they
    // left once it is older than a writer that has just begun.
    const QStringList left = vant::test::entries(folder.path());
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const QString& name : left)
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(folder.filePath(name)).constData(), anHourAgo, 0), 0);
    {
        ToolProcess run(arguments);
        QVERIFY(run.wait());
    }
    QCOMPARE(eventsIn(target), std::optional<qint64>(events));
    QCOMPARE(vant::test::entries(folder.path()), QStringList{QFileInfo(target).fileName()});
    qInfo("%s: %d kills (%d left a whole book, the others none), %d runs ended first, %lld files left beside it",
          qPrintable(command), kills, whole, finished, qlonglong(left.size()));
}

QTEST_GUILESS_MAIN(TestVantDbKills)
#include "test_vant_db_kills.moc"
