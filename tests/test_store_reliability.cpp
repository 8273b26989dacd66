// The store when things go wrong around it: another program that holds the book, changes or
// deletes an event meanwhile, or stored values of its own kind; files and folders that cannot be
// written, a damaged file, a full or failing disk. Each failure is a real one of the engine.
#include "core/day_number.h"
#include "core/error.h"
#include "core/event_sequence.h"
#include "store/book_lock.h"
#include "store/database.h"
#include "store/event_store.h"
#include "store/staged_file.h"
#include "support/as_loaded.h"
#include "support/failures.h"
#include "support/files.h"
#include "support/folder_sync_failure.h"
#include "support/lock_holder_process.h"
#include "support/other_program.h"
#include "support/process_limits.h"
#include "support/test_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <limits>
#include <optional>
#include <sqlcipher/sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using vant::BookLock;
using vant::Database;
using vant::Error;
using vant::Event;
using vant::EventStore;
using vant::OpenOptions;
using vant::StagedFile;
using vant::Statement;
using vant::test::entries;
using vant::test::failureOf;
using vant::test::fileBytes;
using vant::test::fileMode;
using vant::test::FileSizeLimit;
using vant::test::FolderSyncFailure;
using vant::test::letFileModesApply;
using vant::test::LockHolderProcess;
using vant::test::OtherProgram;
using vant::test::removeLoaded;
using vant::test::setMode;
using vant::test::StoredEvent;
using vant::test::TestBook;
using vant::test::updateLoaded;

namespace {

const QDate today(2003, 6, 10);
const QString otherPassword = QStringLiteral("un'altra password");

// Gives the folder its owner's full rights back at the end of a test, so that it can be removed.
auto writableAtEnd(const QString& folder) {
    return qScopeGuard([folder] { setMode(folder, 0700); });
}

} // namespace

class TestStoreReliability : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void updateIfUnchanged_writesAnEventAsLoaded();
    void removeIfUnchanged_removesAnEventAsLoaded();
    void ifUnchanged_refuseAnEventChangedSinceLoaded_data();
    void ifUnchanged_refuseAnEventChangedSinceLoaded();

    void failure_readOnlyFile();
    void failure_folderWithoutRoomForTheJournal();
    void failure_bookLockedByAnotherProgram();
    void failure_bookLockedAtOpen();
    void failure_damagedFile();
    void failure_noEventTable();
    void failure_fullBook();
    void failure_diskWriteError();
    void failure_fileDeletedWhileOpen();
    void stagedFile_takesOnlyANewNameAndClearsLeftovers();
    void failure_folderNotSyncedAfterTheCommit_data();
    void failure_folderNotSyncedAfterTheCommit();
    void failure_wrongPasswordAndMissingFile();

    void accessFor_data();
    void accessFor();
    void readOnlyBook_listsAndWritesNothing_data();
    void readOnlyBook_listsAndWritesNothing();

    void bookLock_secondHolderInAnotherProcessIsRefused();
    void bookLock_secondHolderInThisProcessIsRefused();
    void bookLock_oldLockOfARunningHolderIsKept();
    void bookLock_lockOfAKilledProcessIsTakenOver();
    void bookLock_folderThatCannotBeWritten();

    void strangeDueDates_readAsDates_data();
    void strangeDueDates_readAsDates();
    void strangeDueDates_eachDayOnceAndInOrder();
    void strangeDueDates_rollForward();

private:
    // Whether the kernel refuses this process a write that file modes forbid: not so for root,
    // which the tests leave for an ordinary user's ID when they start as root.
    bool modesApply_ = true;
    void requireModes() {
        if (!modesApply_)
            QSKIP("Running as root without leave to change user: file modes do not apply.");
    }
};

void TestStoreReliability::initTestCase() {
    modesApply_ = letFileModesApply();
}

// Each change of the window acts on the event as it was loaded into the panel.

void TestStoreReliability::updateIfUnchanged_writesAnEventAsLoaded() {
    TestBook book;
    const qint64 id = book.add(QDate(2003, 6, 1), 30, QStringLiteral("Bollo auto"));
    const qint64 other = book.add(QDate(2003, 6, 1), 0, QStringLiteral("Altro"));
    EventStore store;
    store.open(book.path(), TestBook::password);
    store.rollForward(QDate(2003, 7, 1)); // gives the event a last move
    const std::vector<Event> loaded = store.dueOn(QDate(2003, 7, 1));
    QCOMPARE(loaded.size(), std::size_t(1));
    QVERIFY(loaded[0].lastMoved);

    const Event changed{0, QDate(2004, 1, 2), 7, QStringLiteral("Bollo moto"), std::nullopt};
    QVERIFY(store.updateIfUnchanged(loaded[0], changed));

    QCOMPARE(book.event(id), (StoredEvent{id, QDate(2004, 1, 2), 7, QStringLiteral("Bollo moto"), QDate(2003, 7, 1)}));
    QCOMPARE(book.event(other), (StoredEvent{other, QDate(2003, 6, 1), 0, QStringLiteral("Altro"), std::nullopt}));
    // Loaded again, it is the changed event and may be changed again.
    const std::vector<Event> again = store.dueOn(QDate(2004, 1, 2));
    QCOMPARE(again.size(), std::size_t(1));
    QVERIFY(store.updateIfUnchanged(again[0], Event{0, QDate(2004, 1, 3), 0, QString(), std::nullopt}));
    QCOMPARE(book.event(id)->scadenza, QDate(2004, 1, 3));
    // The event loaded first is no longer in the book as it was.
    QVERIFY(!store.updateIfUnchanged(loaded[0], changed));
    QCOMPARE(book.event(id)->scadenza, QDate(2004, 1, 3));
}

void TestStoreReliability::removeIfUnchanged_removesAnEventAsLoaded() {
    TestBook book;
    const qint64 id = book.add(QDate(2003, 6, 1), 0, QStringLiteral("Da togliere"));
    const qint64 other = book.add(QDate(2003, 6, 1), 0, QStringLiteral("Da tenere"));
    EventStore store;
    store.open(book.path(), TestBook::password);
    std::vector<Event> loaded = store.dueOn(QDate(2003, 6, 1));
    std::sort(loaded.begin(), loaded.end(), [](const Event& a, const Event& b) { return a.id < b.id; });
    QCOMPARE(loaded.size(), std::size_t(2));
    QCOMPARE(loaded[0].id, id);

    QVERIFY(store.removeIfUnchanged(loaded[0]));
    QCOMPARE(book.event(id), std::nullopt);
    QVERIFY(book.event(other));
    QVERIFY(!store.removeIfUnchanged(loaded[0]));
    QCOMPARE(book.events().size(), std::size_t(1));
}

// Another program changes one value of the loaded event, or removes it, before the save or the
// delete; both then leave the book as that program left it.
void TestStoreReliability::ifUnchanged_refuseAnEventChangedSinceLoaded_data() {
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<bool>("removes");

    const QList<std::pair<const char*, QByteArray>> changes = {
        {"due date", "UPDATE dati SET scadenza = scadenza + 1 WHERE ID = :id"},
        {"interval", "UPDATE dati SET rip = rip + 1 WHERE ID = :id"},
        {"text", "UPDATE dati SET info = info || '!' WHERE ID = :id"},
        {"text in case only", "UPDATE dati SET info = upper(info) WHERE ID = :id"},
        {"last move set", "UPDATE dati SET davi = 37782 WHERE ID = :id"},
        {"removed", "DELETE FROM dati WHERE ID = :id"},
    };
    for (const auto& [name, statement] : changes) {
        QTest::addRow("save, %s", name) << statement << false;
        QTest::addRow("delete, %s", name) << statement << true;
    }
}

void TestStoreReliability::ifUnchanged_refuseAnEventChangedSinceLoaded() {
    QFETCH(QByteArray, statement);
    QFETCH(bool, removes);
    TestBook book;
    const qint64 id = book.add(QDate(2003, 6, 1), 30, QStringLiteral("Bollo auto"));
    EventStore store;
    store.open(book.path(), TestBook::password);
    const std::vector<Event> loaded = store.dueOn(QDate(2003, 6, 1));
    QCOMPARE(loaded.size(), std::size_t(1));

    OtherProgram other(book);
    other.run(statement.constData(), id);
    const std::vector<StoredEvent> before = book.events();

    const bool done =
        removes ? store.removeIfUnchanged(loaded[0])
                : store.updateIfUnchanged(loaded[0], Event{0, QDate(2009, 9, 9), 1, QStringLiteral("x"), std::nullopt});
    QVERIFY(!done);
    QCOMPARE(book.events(), before);
}

// Failures of the engine: the number is its extended result code, the description Italian with
// the engine's own words in parentheses, and those that leave the book as it was may pass.

namespace {

void checkFailure(const std::optional<Error>& failure, int number, bool mayPass, const QString& words,
                  const QString& engineText) {
    QVERIFY2(failure, "no failure");
    QCOMPARE(failure->number(), number);
    QCOMPARE(failure->mayPass(), mayPass);
    QCOMPARE(failure->kind(), mayPass ? Error::Kind::Passing : Error::Kind::Fatal);
    QVERIFY2(failure->description().contains(words), qPrintable(failure->description()));
    QVERIFY2(failure->description().endsWith(QStringLiteral(" (%1).").arg(engineText)),
             qPrintable(failure->description()));
    QVERIFY(!failure->description().contains(TestBook::password));
}

} // namespace

void TestStoreReliability::failure_readOnlyFile() {
    requireModes();
    TestBook book;
    book.add(today, 0, QStringLiteral("uno"));
    const std::vector<StoredEvent> before = book.events();
    QVERIFY(setMode(book.path(), 0444));
    EventStore store;
    store.open(book.path(), TestBook::password);
    QVERIFY(store.isReadOnly());

    checkFailure(failureOf([&] {
                     store.add(Event{0, today, 0, QStringLiteral("due"), std::nullopt});
                 }),
                 SQLITE_READONLY, true, QStringLiteral("Il file di database è in sola lettura"),
                 QStringLiteral("attempt to write a readonly database"));
    checkFailure(failureOf([&] { removeLoaded(store, before[0].id); }), SQLITE_READONLY, true,
                 QStringLiteral("sola lettura"), QStringLiteral("attempt to write a readonly database"));
    QCOMPARE(book.events(), before);
}

void TestStoreReliability::failure_folderWithoutRoomForTheJournal() {
    requireModes();
    TestBook book;
    book.add(today, 0, QStringLiteral("uno"));
    const std::vector<StoredEvent> before = book.events();
    const auto restore = writableAtEnd(book.folder());
    QVERIFY(setMode(book.folder(), 0555));
    EventStore store;
    // The file itself opens for writing: only a change finds that its journal cannot be made.
    store.open(book.path(), TestBook::password, {.access = OpenOptions::Access::ReadWrite});
    QVERIFY(!store.isReadOnly());

    const std::optional<Error> failure = failureOf([&] {
        store.add(Event{0, today, 0, QStringLiteral("due"), std::nullopt});
    });
    checkFailure(failure, SQLITE_CANTOPEN, true, QStringLiteral("Impossibile creare il file di appoggio (journal)"),
                 QStringLiteral("unable to open database file"));
    QVERIFY(!failure->description().contains(QStringLiteral("Impossibile aprire il file di database")));
    QVERIFY(failure->description().contains(QStringLiteral("cartella")));
    QVERIFY(setMode(book.folder(), 0755));
    QCOMPARE(book.events(), before);
    QCOMPARE(entries(book.folder()), QStringList{QFileInfo(book.path()).fileName()});
}

void TestStoreReliability::failure_bookLockedByAnotherProgram() {
    TestBook book;
    book.add(today, 0, QStringLiteral("uno"));
    const std::vector<StoredEvent> before = book.events();
    EventStore store;
    store.open(book.path(), TestBook::password, {std::chrono::milliseconds(50)});
    const std::vector<Event> loaded = store.dueOn(today);

    OtherProgram other(book);
    other.execute("BEGIN EXCLUSIVE");
    const QString words = QStringLiteral("bloccato da un altro programma");
    const QString engineText = QStringLiteral("database is locked");
    checkFailure(failureOf([&] {
                     store.add(Event{0, today, 0, QStringLiteral("due"), std::nullopt});
                 }),
                 SQLITE_BUSY, true, words, engineText);
    checkFailure(failureOf([&] { store.updateIfUnchanged(loaded[0], loaded[0]); }), SQLITE_BUSY, true, words,
                 engineText);
    checkFailure(failureOf([&] { store.rollForward(today.addDays(-1)); }), SQLITE_BUSY, true, words, engineText);
    other.execute("ROLLBACK");

    // Once the other program is done, the same store goes on.
    QCOMPARE(book.events(), before);
    store.add(Event{0, today, 0, QStringLiteral("due"), std::nullopt});
    QCOMPARE(book.events().size(), std::size_t(2));
}

void TestStoreReliability::failure_bookLockedAtOpen() {
    TestBook book;
    OtherProgram other(book);
    other.execute("BEGIN EXCLUSIVE");
    EventStore store;
    checkFailure(failureOf([&] { store.open(book.path(), TestBook::password, {std::chrono::milliseconds(50)}); }),
                 SQLITE_BUSY, true, QStringLiteral("bloccato"), QStringLiteral("database is locked"));
    QVERIFY(!store.isOpen());
    other.execute("ROLLBACK");
}

void TestStoreReliability::failure_damagedFile() {
    TestBook book;
    {
        std::vector<Event> events;
        for (int i = 0; i < 400; ++i)
            events.push_back(Event{0, today.addDays(i), 0, QStringLiteral("evento %1").arg(i), std::nullopt});
        EventStore store;
        store.open(book.path(), TestBook::password);
        store.addAll(events);
    }
    // A page in the middle: the first, which the key is checked against, still reads.
    QFile file(book.path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(file.size() / 2));
    QVERIFY(file.write(QByteArray(2048, '\x5a')) == 2048);
    file.close();

    EventStore store;
    store.open(book.path(), TestBook::password);
    const std::optional<Error> failure = failureOf([&] {
        const auto all = store.all();
        all->read(0, all->size());
    });
    checkFailure(failure, SQLITE_CORRUPT, false, QStringLiteral("Il file di database è danneggiato"),
                 QStringLiteral("database disk image is malformed"));
    QVERIFY(failure->description().contains(QStringLiteral("copia di sicurezza")));
}

void TestStoreReliability::failure_noEventTable() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db_vant.mdb"));
    {
        Database database;
        database.create(path, TestBook::password);
        database.execute("CREATE TABLE altro (x INTEGER)");
    }
    EventStore store;
    store.open(path, TestBook::password);
    const QString words = QStringLiteral("non ha la struttura di un database di Vant");
    checkFailure(failureOf([&] { store.dueDates(); }), SQLITE_ERROR, false, words,
                 QStringLiteral("no such table: dati"));
    checkFailure(failureOf([&] {
                     store.add(Event{0, today, 0, QStringLiteral("uno"), std::nullopt});
                 }),
                 SQLITE_ERROR, false, words, QStringLiteral("no such table: dati"));
}

void TestStoreReliability::failure_fullBook() {
    TestBook book;
    book.add(today, 0, QStringLiteral("uno"));
    const std::vector<StoredEvent> before = book.events();
    Database database;
    database.open(book.path(), TestBook::password);
    // The engine's own limit on the file's pages, as a disk without room would.
    database.execute("PRAGMA max_page_count = 1");
    const std::optional<Error> failure = failureOf([&] {
        vant::Transaction transaction(database);
        database.prepare("INSERT INTO dati (scadenza, rip, info) VALUES (1, 0, :info)")
            .bind(":info", QString(100000, u'x'))
            .run();
        transaction.commit();
    });
    checkFailure(failure, SQLITE_FULL, true, QStringLiteral("Il disco è pieno"),
                 QStringLiteral("database or disk is full"));
    QCOMPARE(book.events(), before);
}

void TestStoreReliability::failure_diskWriteError() {
    TestBook book;
    book.add(today, 0, QStringLiteral("uno"));
    const std::vector<StoredEvent> before = book.events();
    EventStore store;
    store.open(book.path(), TestBook::password);
    std::optional<Error> failure;
    {
        // The file may not grow: writing the new pages fails as on a failing disk.
        const FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(book.path()).size()));
        failure = failureOf([&] { store.add(Event{0, today, 0, QString(100000, u'x'), std::nullopt}); });
    }
    QVERIFY2(failure, "no failure");
    QCOMPARE(failure->number() & 0xff, SQLITE_IOERR);
    checkFailure(failure, failure->number(), true, QStringLiteral("Errore del disco"),
                 QStringLiteral("disk I/O error"));
    // The same store, and any other connection, finds the book as it was.
    QCOMPARE(store.dueOn(today).size(), std::size_t(1));
    OtherProgram other(book);
    QCOMPARE(other.integrity(), QStringLiteral("ok"));
    QCOMPARE(book.events(), before);
}

namespace {

bool makeOld(const QString& path) {
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), anHourAgo, 0) == 0;
}

} // namespace

void TestStoreReliability::stagedFile_takesOnlyANewNameAndClearsLeftovers() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("nuovo.mdb"));
    {
        StagedFile file(target);
        QVERIFY(vant::test::writeFile(file.temporaryPath(), "nuovo"));
        // Another program makes the name meanwhile: it keeps it.
        QVERIFY(vant::test::writeFile(target, "di un altro"));
        const std::optional<Error> failure = failureOf([&] { file.place(); });
        QVERIFY(failure);
        QCOMPARE(failure->number(), vant::ErrorNumber::fileExists);
    }
    QCOMPARE(fileBytes(target), QByteArray("di un altro"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("nuovo.mdb")});
    QVERIFY(failureOf([&] { StagedFile again(target); }));

    // What a killed writer left goes with the next file staged there; a living writer's stays,
    // however old.
    const StagedFile living(dir.filePath(QStringLiteral("vivo.mdb")));
    QVERIFY(makeOld(living.temporaryPath()));
    const QString leftover = dir.filePath(QStringLiteral(".vant-abc123"));
    QVERIFY(vant::test::writeFile(leftover, "resto"));
    QVERIFY(vant::test::writeFile(leftover + QStringLiteral("-journal"), "resto"));
    QVERIFY(makeOld(leftover));
    const QString recent = dir.filePath(QStringLiteral(".vant-def456"));
    QVERIFY(vant::test::writeFile(recent, "appena fatto"));
    {
        StagedFile next(dir.filePath(QStringLiteral("altro.mdb")));
        next.place();
    }
    QStringList expected{QStringLiteral(".vant-def456"), QFileInfo(living.temporaryPath()).fileName(),
                         QStringLiteral("altro.mdb"), QStringLiteral("nuovo.mdb")};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

void TestStoreReliability::failure_folderNotSyncedAfterTheCommit_data() {
    QTest::addColumn<QString>("change");
    for (const char* change : {"add", "addAll", "update", "remove", "rollForward"})
        QTest::newRow(change) << change;
}

// The disk does not confirm the folder after the journal is gone: the change is in the book, and
// the failure says so rather than that the book is as it was.
void TestStoreReliability::failure_folderNotSyncedAfterTheCommit() {
    QFETCH(QString, change);
    TestBook book;
    const qint64 id = book.add(QDate(2003, 6, 3), 7, QStringLiteral("Bollo auto"));
    FolderSyncFailure failure;
    EventStore store;
    store.open(book.path(), TestBook::password);
    const Event added{0, QDate(2003, 7, 1), 0, QStringLiteral("Assicurazione"), std::nullopt};
    failure.arm();
    const std::optional<Error> error = failureOf([&] {
        if (change == u"add")
            store.add(added);
        else if (change == u"addAll")
            store.addAll({added});
        else if (change == u"update")
            updateLoaded(store, id, added);
        else if (change == u"remove")
            removeLoaded(store, id);
        else
            store.rollForward(QDate(2003, 6, 10));
    });
    failure.disarm();
    QCOMPARE(failure.failures(), 1);
    QVERIFY(error);
    QCOMPARE(error->number(), SQLITE_IOERR_DIR_FSYNC);
    QCOMPARE(error->kind(), Error::Kind::Unconfirmed);
    QVERIFY(error->mayPass());
    QVERIFY2(error->description().contains(QStringLiteral("il disco non ha confermato la scrittura")),
             qPrintable(error->description()));

    std::vector<StoredEvent> expected{{id, QDate(2003, 6, 3), 7, QStringLiteral("Bollo auto"), std::nullopt}};
    if (change.startsWith(u"add"))
        expected.push_back({id + 1, added.due, 0, added.text, std::nullopt});
    else if (change == u"update")
        expected[0] = {id, added.due, 0, added.text, std::nullopt};
    else if (change == u"remove")
        expected.clear();
    else
        expected[0] = {id, QDate(2003, 6, 10), 7, QStringLiteral("Bollo auto"), QDate(2003, 6, 10)};
    QCOMPARE(book.events(), expected);
    // The store goes on.
    store.add(added);
    QCOMPARE(book.events().size(), expected.size() + 1);
}

void TestStoreReliability::failure_fileDeletedWhileOpen() {
    TestBook book;
    EventStore store;
    store.open(book.path(), TestBook::password);
    QVERIFY(QFile::remove(book.path()));
    checkFailure(failureOf([&] {
                     store.add(Event{0, today, 0, QStringLiteral("uno"), std::nullopt});
                 }),
                 SQLITE_READONLY_DBMOVED, false, QStringLiteral("spostato, rinominato o eliminato"),
                 QStringLiteral("attempt to write a readonly database"));
    QVERIFY(!QFileInfo::exists(book.path()));
}

void TestStoreReliability::failure_wrongPasswordAndMissingFile() {
    TestBook book;
    EventStore store;
    checkFailure(failureOf([&] { store.open(book.path(), otherPassword); }), SQLITE_NOTADB, false,
                 QStringLiteral("Password non valida"), QStringLiteral("file is encrypted or is not a database"));
    QVERIFY(!failureOf([&] { store.open(book.path(), otherPassword); })->description().contains(otherPassword));
    const QString missing = QDir(book.folder()).filePath(QStringLiteral("altro.mdb"));
    checkFailure(failureOf([&] { store.open(missing, TestBook::password); }), SQLITE_CANTOPEN, false,
                 QStringLiteral("Impossibile aprire il file di database"),
                 QStringLiteral("unable to open database file"));
    QVERIFY(!QFileInfo::exists(missing));
}

// Books that can only be read.

void TestStoreReliability::accessFor_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("file and folder writable") << 0600 << 0700 << false;
    QTest::newRow("file read-only") << 0444 << 0700 << true;
    QTest::newRow("folder read-only") << 0600 << 0555 << true;
    QTest::newRow("both read-only") << 0444 << 0555 << true;
}

void TestStoreReliability::accessFor() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, readOnly);
    requireModes();
    TestBook book;
    QVERIFY(setMode(book.path(), fileMode));
    const auto restore = writableAtEnd(book.folder());
    QVERIFY(setMode(book.folder(), folderMode));
    QCOMPARE(OpenOptions::accessFor(book.path()),
             readOnly ? OpenOptions::Access::ReadOnly : OpenOptions::Access::ReadWrite);
    EventStore store;
    store.open(book.path(), TestBook::password, {.access = OpenOptions::accessFor(book.path())});
    QCOMPARE(store.isReadOnly(), readOnly);
    QVERIFY(setMode(book.folder(), 0700));
}

void TestStoreReliability::readOnlyBook_listsAndWritesNothing_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");

    QTest::newRow("file 0444") << 0444 << 0755;
    QTest::newRow("folder 0555") << 0644 << 0555;
}

void TestStoreReliability::readOnlyBook_listsAndWritesNothing() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    requireModes();
    TestBook book;
    const qint64 due = book.add(today, 0, QStringLiteral("oggi"));
    const qint64 repeated = book.add(today.addDays(-7), 7, QStringLiteral("ogni settimana"));
    const std::vector<StoredEvent> before = book.events();
    const QByteArray bytes = book.bytes();
    QVERIFY(setMode(book.path(), fileMode));
    const auto restore = writableAtEnd(book.folder());
    QVERIFY(setMode(book.folder(), folderMode));
    const QStringList files = entries(book.folder());

    EventStore store;
    store.open(book.path(), TestBook::password, {.access = OpenOptions::accessFor(book.path())});
    QVERIFY(store.isReadOnly());
    std::vector<Event> listed = store.rollForward(today);
    std::sort(listed.begin(), listed.end(), [](const Event& a, const Event& b) { return a.id < b.id; });
    QCOMPARE(listed.size(), std::size_t(2));
    QCOMPARE(listed[0].id, due);
    QCOMPARE(listed[1].id, repeated);
    QCOMPARE(listed[1].due, today.addDays(-7));
    // Listed again, as nothing was moved.
    QCOMPARE(store.rollForward(today).size(), std::size_t(2));
    QCOMPARE(store.dueDates(), (std::vector<QDate>{today, today.addDays(-7)}));
    QCOMPARE(store.all()->size(), 2);

    const std::optional<Error> failure = failureOf([&] {
        store.add(Event{0, today, 0, QStringLiteral("nuovo"), std::nullopt});
    });
    QVERIFY(failure);
    QCOMPARE(failure->number() & 0xff, SQLITE_READONLY);
    QVERIFY(failure->mayPass());
    const std::optional<Error> removal = failureOf([&] { store.removeIfUnchanged(listed[0]); });
    QVERIFY(removal);
    QVERIFY(removal->mayPass());

    QVERIFY(setMode(book.folder(), 0755));
    QCOMPARE(book.bytes(), bytes);
    QCOMPARE(book.events(), before);
    QCOMPARE(entries(book.folder()), files);
}

// One program at a time on a book.

void TestStoreReliability::bookLock_secondHolderInAnotherProcessIsRefused() {
    TestBook book;
    LockHolderProcess holder(book.path());
    QVERIFY(holder.locked());
    const QString lockPath = book.path() + QStringLiteral(".lock");
    QVERIFY(QFileInfo::exists(lockPath));

    BookLock lock(book.path());
    QCOMPARE(lock.tryLock(), BookLock::Outcome::HeldElsewhere);
    const std::optional<BookLock::Holder> who = lock.holder();
    QVERIFY(who);
    QCOMPARE(who->processId, qint64(holder.pid()));
    QCOMPARE(who->hostName, QSysInfo::machineHostName());
    const Error refusal = lock.refusal();
    QCOMPARE(refusal.number(), vant::ErrorNumber::bookInUse);
    QVERIFY(refusal.mayPass());
    QVERIFY2(refusal.description().contains(QStringLiteral("già aperto in un altro programma")),
             qPrintable(refusal.description()));
    QVERIFY2(refusal.description().contains(QStringLiteral("processo %1").arg(holder.pid())),
             qPrintable(refusal.description()));
    QVERIFY(refusal.description().contains(book.path()));

    // Once the holder lets go, the book is free.
    holder.release();
    QVERIFY(!QFileInfo::exists(lockPath));
    QCOMPARE(lock.tryLock(), BookLock::Outcome::Locked);
    QVERIFY(QFileInfo::exists(lockPath));
    lock.unlock();
    QVERIFY(!QFileInfo::exists(lockPath));
}

void TestStoreReliability::bookLock_secondHolderInThisProcessIsRefused() {
    TestBook book;
    {
        BookLock first(book.path());
        QCOMPARE(first.tryLock(), BookLock::Outcome::Locked);
        QCOMPARE(first.tryLock(), BookLock::Outcome::Locked);
        BookLock second(book.path());
        QCOMPARE(second.tryLock(), BookLock::Outcome::HeldElsewhere);
        QCOMPARE(second.holder()->processId, qint64(::getpid()));
    }
    // The first let go as it went out of scope.
    BookLock third(book.path());
    QCOMPARE(third.tryLock(), BookLock::Outcome::Locked);
}

void TestStoreReliability::bookLock_oldLockOfARunningHolderIsKept() {
    TestBook book;
    LockHolderProcess holder(book.path());
    QVERIFY(holder.locked());
    // A window open for two days.
    const QByteArray lockPath = QFile::encodeName(book.path() + QStringLiteral(".lock"));
    const time_t twoDaysAgo = ::time(nullptr) - 2 * 24 * 3600;
    const utimbuf times{twoDaysAgo, twoDaysAgo};
    QCOMPARE(::utime(lockPath.constData(), &times), 0);

    BookLock lock(book.path());
    QCOMPARE(lock.tryLock(), BookLock::Outcome::HeldElsewhere);
    QCOMPARE(lock.holder()->processId, qint64(holder.pid()));
}

void TestStoreReliability::bookLock_lockOfAKilledProcessIsTakenOver() {
    TestBook book;
    LockHolderProcess holder(book.path());
    QVERIFY(holder.locked());
    const qint64 killed = holder.pid();
    QVERIFY(WIFSIGNALED(holder.kill()));
    const QString lockPath = book.path() + QStringLiteral(".lock");
    QVERIFY(QFileInfo::exists(lockPath)); // left behind

    BookLock lock(book.path());
    QCOMPARE(lock.holder()->processId, killed);
    QCOMPARE(lock.tryLock(), BookLock::Outcome::Locked);
    QCOMPARE(lock.holder()->processId, qint64(::getpid()));
    BookLock second(book.path());
    QCOMPARE(second.tryLock(), BookLock::Outcome::HeldElsewhere);
}

void TestStoreReliability::bookLock_folderThatCannotBeWritten() {
    requireModes();
    TestBook book;
    const auto restore = writableAtEnd(book.folder());
    QVERIFY(setMode(book.folder(), 0555));
    BookLock lock(book.path());
    QCOMPARE(lock.tryLock(), BookLock::Outcome::CannotLock);
    const QString lockPath = book.path() + QStringLiteral(".lock");
    QVERIFY(!QFileInfo::exists(lockPath));
    const Error refusal = lock.refusal();
    QCOMPARE(refusal.number(), vant::ErrorNumber::bookInUse);
    QVERIFY2(refusal.description().contains(QStringLiteral("Impossibile creare il file di blocco")),
             qPrintable(refusal.description()));
    QVERIFY(refusal.description().contains(lockPath));
    QVERIFY(setMode(book.folder(), 0755));
}

// Due dates that another program wrote: far outside the years the window stores, or of another
// type than a whole number. Each reads as a date, lists, sorts, has its date node and can be
// changed as loaded.
void TestStoreReliability::strangeDueDates_readAsDates_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("real");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QDate>("date");

    const QDate firstReadable = QDate::fromJulianDay(-784350574879);
    const QDate lastReadable = QDate::fromJulianDay(784354017364);
    enum { Integer, Real, Text };
    QTest::newRow("year -839") << int(Integer) << qint64(-1000000) << 0.0 << QString() << "integer"
                               << QDate(-839, 2, 2);
    QTest::newRow("year 10113") << int(Integer) << qint64(3000000) << 0.0 << QString() << "integer"
                                << QDate(10113, 9, 19);
    QTest::newRow("day before the first storable")
        << int(Integer) << qint64(-657435) << 0.0 << QString() << "integer" << QDate(99, 12, 31);
    QTest::newRow("smallest 64-bit") << int(Integer) << std::numeric_limits<qint64>::min() << 0.0 << QString()
                                     << "integer" << firstReadable;
    QTest::newRow("largest 64-bit") << int(Integer) << std::numeric_limits<qint64>::max() << 0.0 << QString()
                                    << "integer" << lastReadable;
    QTest::newRow("fraction") << int(Real) << qint64(0) << 37782.75 << QString() << "real" << QDate(2003, 6, 10);
    QTest::newRow("negative fraction") << int(Real) << qint64(0) << -1.5 << QString() << "real" << QDate(1899, 12, 29);
    QTest::newRow("fraction far out") << int(Real) << qint64(0) << 3000000.5 << QString() << "real"
                                      << QDate(10113, 9, 19);
    QTest::newRow("text of a number") << int(Text) << qint64(0) << 0.0 << "37782"
                                      << "integer" << QDate(2003, 6, 10);
    QTest::newRow("text of a fraction") << int(Text) << qint64(0) << 0.0 << "37782.5"
                                        << "real" << QDate(2003, 6, 10);
    QTest::newRow("text") << int(Text) << qint64(0) << 0.0 << "domani"
                          << "text" << QDate(1899, 12, 30);
    QTest::newRow("text after a number") << int(Text) << qint64(0) << 0.0 << "37782 circa"
                                         << "text" << QDate(2003, 6, 10);
    QTest::newRow("empty text") << int(Text) << qint64(0) << 0.0 << ""
                                << "text" << QDate(1899, 12, 30);
}

void TestStoreReliability::strangeDueDates_readAsDates() {
    QFETCH(int, type);
    QFETCH(qint64, integer);
    QFETCH(double, real);
    QFETCH(QString, text);
    QFETCH(QString, storedType);
    QFETCH(QDate, date);
    TestBook book;
    const qint64 before = book.add(QDate(2003, 6, 1), 0, QStringLiteral("prima"));
    OtherProgram other(book);
    const qint64 id = other.insertDue(
        [&](Statement& insert) {
            if (type == 0)
                insert.bind(":scadenza", integer);
            else if (type == 1)
                insert.bindReal(":scadenza", real);
            else
                insert.bind(":scadenza", text);
        },
        0, QStringLiteral("scritto da un altro programma"));
    const qint64 after = book.add(QDate(2003, 6, 20), 0, QStringLiteral("dopo"));
    QCOMPARE(other.typeOfDue(id), storedType);

    EventStore store;
    store.open(book.path(), TestBook::password);
    const auto all = store.all();
    QCOMPARE(all->size(), 3);
    const std::vector<Event> listed = all->read(0, 3);
    QCOMPARE(listed.size(), std::size_t(3));
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const Event& e) { return e.id == id; });
    QVERIFY(found != listed.end());
    const Event loaded = *found;
    QCOMPARE(loaded.due, date);
    QVERIFY(loaded.due.isValid());
    // The other events are where their days put them.
    std::vector<qint64> others;
    for (const Event& e : listed)
        if (e.id != id)
            others.push_back(e.id);
    QCOMPARE(others, (std::vector<qint64>{before, after}));
    for (const auto& list : {store.expired(QDate(2100, 1, 1)), store.expiredByDueDate(QDate(2100, 1, 1))})
        QVERIFY(list->read(0, list->size()).size() == std::size_t(list->size()));

    // Its date node: the date once among the due dates, shown and read back, its events found.
    const std::vector<QDate> dates = store.dueDates();
    QCOMPARE(std::count(dates.begin(), dates.end(), date), 1);
    QVERIFY(std::is_sorted(dates.begin(), dates.end(), std::greater<>()));
    QCOMPARE(vant::parseScreenDate(vant::screenDate(date)), std::optional<QDate>(date));
    QVERIFY(store.hasEventsOn(date));
    const std::vector<Event> onDate = store.dueOn(date);
    QCOMPARE(onDate.size(), std::size_t(1));
    QCOMPARE(onDate[0], loaded);
    const std::vector<Event> listedOnDate = store.listedOn(date);
    QVERIFY(std::find(listedOnDate.begin(), listedOnDate.end(), loaded) != listedOnDate.end());

    // Changed as loaded, it gets a whole day; deleted as loaded, it goes.
    const Event changed{0, QDate(2005, 1, 1), 0, QStringLiteral("corretto"), std::nullopt};
    QVERIFY(store.updateIfUnchanged(loaded, changed));
    QCOMPARE(other.typeOfDue(id), QStringLiteral("integer"));
    QCOMPARE(book.event(id)->scadenza, QDate(2005, 1, 1));
    const Event reloaded{id, QDate(2005, 1, 1), 0, QStringLiteral("corretto"), std::nullopt};
    QVERIFY(store.removeIfUnchanged(reloaded));
    QCOMPARE(book.events().size(), std::size_t(2));
}

void TestStoreReliability::strangeDueDates_eachDayOnceAndInOrder() {
    TestBook book;
    const qint64 whole = book.add(QDate(2003, 6, 10), 0, QStringLiteral("intero"));
    OtherProgram other(book);
    const qint64 quarter =
        other.insertDue([](Statement& s) { s.bindReal(":scadenza", 37782.25); }, 0, QStringLiteral("un quarto"));
    const qint64 half =
        other.insertDue([](Statement& s) { s.bindReal(":scadenza", 37782.5); }, 0, QStringLiteral("metà"));
    const qint64 word =
        other.insertDue([](Statement& s) { s.bind(":scadenza", QStringLiteral("mai")); }, 0, QStringLiteral("t"));
    const qint64 huge = other.insertDue([](Statement& s) { s.bind(":scadenza", std::numeric_limits<qint64>::max()); },
                                        0, QStringLiteral("enorme"));
    const qint64 big =
        other.insertDue([](Statement& s) { s.bind(":scadenza", qint64(900000000000)); }, 0, QStringLiteral("x"));
    book.add(QDate(2003, 6, 11), 0, QStringLiteral("il giorno dopo"));

    EventStore store;
    store.open(book.path(), TestBook::password);
    const QDate lastReadable = QDate::fromJulianDay(784354017364);
    QCOMPARE(store.dueDates(),
             (std::vector<QDate>{lastReadable, QDate(2003, 6, 11), QDate(2003, 6, 10), QDate(1899, 12, 30)}));
    std::vector<qint64> ids;
    for (const Event& e : store.dueOn(QDate(2003, 6, 10)))
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (std::vector<qint64>{whole, quarter, half}));
    ids.clear();
    for (const Event& e : store.dueOn(lastReadable))
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (std::vector<qint64>{huge, big}));
    QCOMPARE(store.dueOn(QDate(1899, 12, 30)).size(), std::size_t(1));
    QCOMPARE(store.dueOn(QDate(1899, 12, 30))[0].id, word);
    QVERIFY(!store.hasEventsOn(QDate(2003, 6, 9)));
    QVERIFY(!store.hasEventsOn(QDate(2003, 6, 12)));
}

void TestStoreReliability::strangeDueDates_rollForward() {
    TestBook book;
    OtherProgram other(book);
    // Due a week before today and repeated weekly, stored as a fraction; another due today.
    const qint64 weekly =
        other.insertDue([](Statement& s) { s.bindReal(":scadenza", 37775.5); }, 7, QStringLiteral("sett."));
    const qint64 dueToday =
        other.insertDue([](Statement& s) { s.bindReal(":scadenza", 37782.9); }, 0, QStringLiteral("oggi"));

    EventStore store;
    store.open(book.path(), TestBook::password);
    std::vector<Event> listed = store.rollForward(today);
    std::sort(listed.begin(), listed.end(), [](const Event& a, const Event& b) { return a.id < b.id; });
    QCOMPARE(listed.size(), std::size_t(2));
    QCOMPARE(listed[0].id, weekly);
    QCOMPARE(listed[0].due, today.addDays(-7));
    QCOMPARE(listed[1].id, dueToday);
    QCOMPARE(book.event(weekly), (StoredEvent{weekly, today, 7, QStringLiteral("sett."), today}));
    QCOMPARE(other.typeOfDue(weekly), QStringLiteral("integer"));
    QCOMPARE(other.typeOfDue(dueToday), QStringLiteral("real"));
    QCOMPARE(book.event(dueToday)->davi, std::nullopt);
}

QTEST_GUILESS_MAIN(TestStoreReliability)
#include "test_store_reliability.moc"
