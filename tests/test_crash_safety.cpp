// A change that the store has confirmed stays in the file, whenever the program is killed: a child
// process works on a book through EventStore and reports each change it was told is done; the
// test kills it at random moments and checks the file after each kill.
#include "core/event.h"
#include "store/database.h"
#include "store/event_store.h"
#include "support/random_kills.h"
#include "support/test_book.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using vant::Database;
using vant::Event;
using vant::EventStore;
using vant::OpenOptions;
using vant::Statement;
using vant::test::TestBook;

namespace {

// The book as a map of ID to event, computed apart from the store.
using Book = std::map<qint64, Event>;

struct Change {
    enum Kind { Add, UpdateIfUnchanged, RemoveIfUnchanged, RollForward };
    Kind kind = Add;
    Event event;  // the new event, or the new values of an update
    Event loaded; // the event as loaded, to update or remove
    QDate day;    // today, for RollForward
};

// What the child writes after each change the store confirmed: its place in the plan, and the
// ID that an added event got (or whether an IfUnchanged change was made).
struct Report {
    qint32 index = 0;
    qint32 done = 0;
    qint64 id = 0;
};
constexpr qint32 readyIndex = -1;

QString textOf(QRandomGenerator& random) {
    // Some texts span many pages of the file, so that a change takes long enough to be cut. A few
    // shared ones keep the test's own memory small, which forking copies.
    static const QString longTexts[] = {QString(100000, u'a'), QString(100000, u'b'), QString(99999, u'c')};
    if (random.bounded(8) == 0)
        return longTexts[random.bounded(3)];
    return QStringLiteral("evento %1 à").arg(random.generate());
}

void apply(Book& book, const Change& change, qint64 addedId) {
    switch (change.kind) {
    case Change::Add: {
        Event added = change.event;
        added.id = addedId;
        book[addedId] = added;
        break;
    }
    case Change::UpdateIfUnchanged: {
        Event& stored = book.at(change.loaded.id);
        stored.due = change.event.due;
        stored.repeatDays = change.event.repeatDays;
        stored.text = change.event.text;
        break;
    }
    case Change::RemoveIfUnchanged:
        book.erase(change.loaded.id);
        break;
    case Change::RollForward:
        for (auto& [id, event] : book) {
            if (event.due != change.day && event.due.addDays(event.repeatDays) == change.day) {
                event.due = change.day;
                event.lastMoved = change.day;
            }
        }
        break;
    }
}

// A run of changes on the events of book, each one valid on the book as the ones before it left
// it. Events added by the plan itself are not changed by it, as their IDs are not known yet.
std::vector<Change> plan(const Book& book, QRandomGenerator& random, int length) {
    Book known = book;
    std::vector<Change> changes;
    qint64 placeholder = -1;
    for (int i = 0; i < length; ++i) {
        std::vector<qint64> ids;
        for (const auto& [id, event] : known)
            if (id > 0)
                ids.push_back(id);
        // About as many events removed as added, once the book has a few.
        const int adds = known.size() < 20 ? 10 : known.size() > 60 ? 1 : 3;
        Change change;
        change.event = Event{0, QDate(2003, 1, 1).addDays(random.bounded(200)), qint64(random.bounded(3) * 7),
                             textOf(random), std::nullopt};
        if (ids.empty() || int(random.bounded(10)) < adds) {
            change.kind = Change::Add;
        } else {
            const Event& target = known.at(ids[random.bounded(int(ids.size()))]);
            change.loaded = target;
            const Change::Kind kinds[] = {Change::UpdateIfUnchanged, Change::UpdateIfUnchanged,
                                          Change::UpdateIfUnchanged, Change::RemoveIfUnchanged,
                                          Change::RemoveIfUnchanged, Change::RollForward};
            change.kind = kinds[random.bounded(6)];
            // A day on which the target repeats, so that the roll-forward moves something.
            change.day = target.due.addDays(target.repeatDays == 0 ? 7 : target.repeatDays);
        }
        apply(known, change, placeholder--);
        changes.push_back(change);
    }
    return changes;
}

void writeReport(int fd, const Report& report) {
    // Far below PIPE_BUF: each report reaches the pipe whole or not at all.
    [[maybe_unused]] const auto written = ::write(fd, &report, sizeof report);
}

// The child: carries out the plan and reports every confirmed change. Never returns.
[[noreturn]] void work(const QString& path, const std::vector<Change>& changes, int fd) {
    try {
        EventStore store;
        store.open(path, TestBook::password);
        writeReport(fd, Report{readyIndex, 1, 0});
        for (qint32 i = 0; i < qint32(changes.size()); ++i) {
            const Change& change = changes[std::size_t(i)];
            Report report{i, 1, 0};
            switch (change.kind) {
            case Change::Add:
                report.id = store.add(change.event);
                break;
            case Change::UpdateIfUnchanged:
                report.done = store.updateIfUnchanged(change.loaded, change.event) ? 1 : 0;
                break;
            case Change::RemoveIfUnchanged:
                report.done = store.removeIfUnchanged(change.loaded) ? 1 : 0;
                break;
            case Change::RollForward:
                store.rollForward(change.day);
                break;
            }
            writeReport(fd, report);
        }
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

// Every event in the file, read over a connection of its own as a program started afresh would.
struct FileState {
    QString integrity;
    Book book;
};

FileState readFile(const QString& path) {
    FileState state;
    Database database;
    database.open(path, TestBook::password);
    Statement check = database.prepare("PRAGMA integrity_check");
    while (check.step())
        state.integrity += check.text(0);
    Statement rows = database.prepare("SELECT ID, scadenza, rip, info, davi FROM dati");
    const QDate dayZero(1899, 12, 30);
    while (rows.step()) {
        Event event{rows.integer(0), dayZero.addDays(rows.integer(1)), rows.integer(2), rows.text(3), std::nullopt};
        if (!rows.isNull(4))
            event.lastMoved = dayZero.addDays(rows.integer(4));
        state.book[event.id] = event;
    }
    return state;
}

QString describe(const Book& book) {
    QStringList lines;
    for (const auto& [id, e] : book)
        lines << QStringLiteral("%1 %2 %3 %4 chars")
                     .arg(id)
                     .arg(e.due.toString(Qt::ISODate))
                     .arg(e.repeatDays)
                     .arg(e.text.size());
    return lines.join(u"; ");
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connection_syncsTheFolderAndKeepsOneFile();
    void confirmedChanges_surviveAKill();
};

// A commit deletes the journal; the folder is synced after that, and no file of a write-ahead log
// is ever made beside the book.
void TestCrashSafety::connection_syncsTheFolderAndKeepsOneFile() {
    TestBook book;
    for (const OpenOptions::Access access : {OpenOptions::Access::ReadWrite, OpenOptions::Access::ReadOnly}) {
        Database database;
        database.open(book.path(), TestBook::password, {.access = access});
        Statement synchronous = database.prepare("PRAGMA synchronous");
        QVERIFY(synchronous.step());
        QCOMPARE(synchronous.integer(0), qint64(3)); // EXTRA
        Statement journal = database.prepare("PRAGMA journal_mode");
        QVERIFY(journal.step());
        QCOMPARE(journal.text(0), QStringLiteral("delete"));
    }
    EventStore store;
    store.open(book.path(), TestBook::password);
    store.add(Event{0, QDate(2003, 6, 10), 0, QString(100000, u'x'), std::nullopt});
    store.rollForward(QDate(2003, 6, 10));
    QCOMPARE(QDir(book.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(book.path()).fileName()});
}

void TestCrashSafety::confirmedChanges_surviveAKill() {
    const int wanted = vant::test::killsWanted("VANT_CRASH_KILLS", 200);
    QRandomGenerator random = vant::test::killMoments();

    TestBook book;
    Book expected;
    int kills = 0;
    int runs = 0;
    qint64 confirmed = 0;
    qint64 unconfirmedFound = 0;
    while (kills < wanted) {
        ++runs;
        QVERIFY2(runs < wanted * 3, "the child finishes its plan before it is killed");
        const std::vector<Change> changes = plan(expected, random, 150);
        int channel[2];
        QCOMPARE(::pipe(channel), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(channel[0]);
            work(book.path(), changes, channel[1]);
        }
        ::close(channel[1]);

        std::vector<Report> reports;
        const auto readReport = [&](int timeout) {
            pollfd ready{channel[0], POLLIN, 0};
            if (::poll(&ready, 1, timeout) <= 0)
                return false;
            Report report;
            if (::read(channel[0], &report, sizeof report) != sizeof report)
                return false;
            reports.push_back(report);
            return true;
        };
        // The store is open; the kill falls somewhere in the changes that follow.
        QVERIFY(readReport(-1));
        QCOMPARE(reports.front().index, readyIndex);
        reports.clear();
        const int delay = random.bounded(1, 60);
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < delay && readReport(int(delay - elapsed.elapsed()))) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (readReport(0)) {
        }
        ::close(channel[0]);
        QVERIFY2(!WIFEXITED(status) || WEXITSTATUS(status) == 0, "a change failed in the child");
        if (WIFSIGNALED(status))
            ++kills;

        // Every confirmed change is in the file, each as the child was told.
        for (const Report& report : reports) {
            const Change& change = changes[std::size_t(report.index)];
            QCOMPARE(report.index, qint32(&report - reports.data()));
            if (change.kind == Change::UpdateIfUnchanged || change.kind == Change::RemoveIfUnchanged)
                QCOMPARE(report.done, 1); // no other program changed the event
            apply(expected, change, report.id);
        }
        confirmed += qint64(reports.size());

        const FileState file = readFile(book.path());
        QCOMPARE(file.integrity, QStringLiteral("ok"));
        // The book stays one file: a kill may leave a journal beside it, which the read above
        // rolled back and deleted, or one cut before its header was written, which the next
        // change replaces; never the files of a write-ahead log.
        const QString name = QFileInfo(book.path()).fileName();
        for (const QString& entry : QDir(book.folder()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(entry == name || entry == name + QStringLiteral("-journal"), qPrintable(entry));
        if (file.book == expected)
            continue;
        // Otherwise the change the child was making when it was killed is there as a whole.
        const std::size_t next = reports.size();
        QVERIFY2(next < changes.size(),
                 qPrintable(QStringLiteral("file: %1\nexpected: %2").arg(describe(file.book), describe(expected))));
        Book withNext = expected;
        qint64 addedId = 0;
        if (changes[next].kind == Change::Add) {
            for (const auto& [id, event] : file.book)
                if (!expected.count(id))
                    addedId = id;
        }
        apply(withNext, changes[next], addedId);
        QVERIFY2(file.book == withNext,
                 qPrintable(QStringLiteral("after %1 confirmed changes of run %2, change %3 (kind %4) is half there\n"
                                           "file: %5\nexpected: %6")
                                .arg(confirmed)
                                .arg(runs)
                                .arg(next)
                                .arg(changes[next].kind)
                                .arg(describe(file.book), describe(withNext))));
        expected = withNext;
        ++unconfirmedFound;
    }
    qInfo("%d kills, %lld confirmed changes checked, %lld unconfirmed changes found whole in the file, %zu events "
          "in the book",
          kills, confirmed, unconfirmedFound, expected.size());
    QVERIFY(confirmed > kills);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
