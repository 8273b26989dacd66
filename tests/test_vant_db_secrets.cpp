// Where a book's password comes from (the environment, the desktop's secret store, the default),
// and the vant-db commands that look after a book: passwd (in-process, through a pipe and on a
// terminal), check on sound and damaged books, and backup while another connection writes.
#include "core/error.h"
#include "store/book_file.h"
#include "store/book_lock.h"
#include "store/book_maintenance.h"
#include "store/book_password_notes.h"
#include "store/database.h"
#include "store/event_store.h"
#include "store/keychain_secret_store.h"
#include "store/password_sources.h"
#include "store/secret_store.h"
#include "support/environment_guard.h"
#include "support/fake_secret_store.h"
#include "support/files.h"
#include "support/process_limits.h"
#include "support/pseudo_terminal.h"
#include "support/silent_secret_service_bus.h"
#include "support/test_book.h"
#include "support/tool_run.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <atomic>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vant;
using namespace vant::test;

namespace {

// Runs a command in-process on a book, its password found in the secret store.
ToolRun runOnBook(const QString& command, const TestBook& book) {
    FakeSecretStore secrets;
    secrets.entries[book.path()] = TestBook::password;
    return runInProcess({command, QStringLiteral("--db"), book.path()}, {.secrets = &secrets});
}

const QString defaultPassword = QStringLiteral("R816KM52X");

// The environment of a vant-db process: the password setting as given, and a session bus that
// is not there, so that no test reaches the keyring or the settings of the person running it.
QProcessEnvironment keyringFreeEnvironment(const std::optional<QString>& password, const QString& folder) {
    QProcessEnvironment environment = toolEnvironment(password);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + QDir(folder).filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The notes of which books have a password of their own stay in the test's folder.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
    return environment;
}

bool opensWith(const QString& path, const QString& password) {
    try {
        Database database;
        database.open(path, password, {.access = OpenOptions::Access::ReadOnly});
        database.execute("SELECT count(*) FROM sqlite_master");
        return true;
    } catch (const Error&) {
        return false;
    }
}

QStringList column(const QString& path, const QString& password, const char* sql) {
    Database database;
    database.open(path, password, {.access = OpenOptions::Access::ReadOnly});
    Statement rows = database.prepare(sql);
    QStringList values;
    while (rows.step())
        values << rows.text(0);
    return values;
}

// A book as it was before the index that only makes the expired list faster.
void dropSpeedIndex(const QString& path) {
    Database database;
    database.open(path, TestBook::password);
    database.execute("DROP INDEX dati_scadenza_rip");
}

QStringList ids(const QString& path, const QString& password) {
    return column(path, password, "SELECT ID FROM dati ORDER BY ID");
}

QStringList integrity(const QString& path, const QString& password) {
    return column(path, password, "PRAGMA integrity_check");
}

QString lines(const QStringList& each) {
    return each.join(u'\n') + u'\n';
}

// Another program's connection to the book, holding the kind of lock its transaction takes.
class LockHolder {
public:
    LockHolder(const QString& path, const QString& password, const QString& kind) {
        database_.open(path, password);
        if (kind == u"reading") {
            database_.execute("BEGIN");
            database_.execute("SELECT count(*) FROM dati");
        } else if (kind == u"writing") {
            database_.execute("BEGIN IMMEDIATE");
            database_.execute("INSERT INTO dati (scadenza, info) VALUES (40000, 'non confermato')");
        } else {
            database_.execute("BEGIN EXCLUSIVE");
        }
    }
    ~LockHolder() { database_.execute("ROLLBACK"); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    Database database_;
};

// A session bus that offers a secret service, as a desktop session does.
bool sessionOffersSecretStore() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList services = bus.interface()->registeredServiceNames().value();
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"})
        if (services.contains(QLatin1String(name)))
            return true;
    return false;
}

} // namespace

class TestVantDbSecrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFileInfo(toolBinaryPath).isExecutable(), qPrintable(toolBinaryPath)); }

    // --- Password sources -------------------------------------------------------------------

    void sources_tryEachUntilOneOpensTheBook_data() {
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<bool>("storeReachable");
        QTest::addColumn<std::optional<QString>>("entry");
        QTest::addColumn<std::optional<QString>>("pending");
        QTest::addColumn<QString>("bookKey");
        QTest::addColumn<std::optional<QString>>("expected");
        // Which of the book's entries were read: "entry", "pending".
        QTest::addColumn<QStringList>("asked");
        const auto none = std::optional<QString>();
        const auto some = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        const auto fallback = std::optional<QString>(defaultPassword);
        const QStringList entry{QStringLiteral("entry")};
        const QStringList both{QStringLiteral("entry"), QStringLiteral("pending")};
        QTest::newRow("default book: the store is never asked")
            << none << false << true << some("portachiavi") << none << defaultPassword << fallback << QStringList();
        QTest::newRow("environment first") << some("ambiente") << true << true << some("portachiavi") << none
                                           << "ambiente" << some("ambiente") << QStringList();
        QTest::newRow("empty environment counts as none")
            << some("") << false << true << none << none << defaultPassword << fallback << QStringList();
        QTest::newRow("a wrong environment lets the others try")
            << some("ambiente") << false << true << none << none << defaultPassword << fallback << QStringList();
        QTest::newRow("own password: the store's entry")
            << none << true << true << some("portachiavi") << none << "portachiavi" << some("portachiavi") << entry;
        QTest::newRow("change killed after its key: the pending one")
            << none << true << true << some("vecchia") << some("nuova") << "nuova" << some("nuova") << both;
        QTest::newRow("change killed before its key: the entry still")
            << none << true << true << some("vecchia") << some("nuova") << "vecchia" << some("vecchia") << entry;
        QTest::newRow("first change killed before its key: the default")
            << none << true << true << none << some("nuova") << defaultPassword << fallback << both;
        QTest::newRow("empty entry counts as none")
            << none << true << true << some("") << none << defaultPassword << fallback << both;
        QTest::newRow("store out of reach: the default")
            << none << true << false << some("portachiavi") << none << defaultPassword << fallback << entry;
        QTest::newRow("store out of reach, own password: none")
            << none << true << false << some("portachiavi") << none << "portachiavi" << none << entry;
        QTest::newRow("no note, entry of an older version")
            << none << false << true << some("portachiavi") << none << "portachiavi" << some("portachiavi") << entry;
        QTest::newRow("nothing opens it")
            << none << false << true << some("portachiavi") << none << "un'altra" << none << entry;
    }

    void sources_tryEachUntilOneOpensTheBook() {
        QFETCH(std::optional<QString>, environment);
        QFETCH(bool, noted);
        QFETCH(bool, storeReachable);
        QFETCH(std::optional<QString>, entry);
        QFETCH(std::optional<QString>, pending);
        QFETCH(QString, bookKey);
        QFETCH(std::optional<QString>, expected);
        QFETCH(QStringList, asked);
        const EnvironmentGuard guard("VANT_DB_PASSWORD");
        if (environment)
            qputenv("VANT_DB_PASSWORD", environment->toUtf8());
        else
            qunsetenv("VANT_DB_PASSWORD");
        const QTemporaryDir dir;
        const QString path = bookPathIn(dir.path());
        BookPasswordNotes notes(dir.filePath(QStringLiteral("books.ini")));
        if (noted)
            QVERIFY(notes.noteOwnPassword(path));
        FakeSecretStore secrets;
        if (entry)
            secrets.entries[secretKey(path)] = *entry;
        if (pending)
            secrets.entries[pendingSecretKey(path)] = *pending;
        secrets.reachable = storeReachable;
        QStringList tried;
        const auto opens = [&](const QString& password) {
            tried << password;
            return password == bookKey;
        };

        PasswordSources sources(secrets, notes);
        QCOMPARE(sources.find(path, opens), expected);

        QStringList readKeys;
        for (const QString& key : asked)
            readKeys << (key == u"entry" ? secretKey(path) : pendingSecretKey(path));
        QCOMPARE(secrets.readKeys, readKeys);
        QCOMPARE(tried.size(), QSet<QString>(tried.begin(), tried.end()).size());
        QCOMPARE(sources.storeReachable(), storeReachable);
        if (expected && pending == expected) {
            // The pending password opened the book: it is the entry now, and no longer pending.
            QCOMPARE(secrets.entries.at(secretKey(path)), *expected);
            QVERIFY(!secrets.entries.count(pendingSecretKey(path)));
        }
        if (expected && expected == entry)
            QVERIFY(BookPasswordNotes(dir.filePath(QStringLiteral("books.ini"))).hasOwnPassword(path));
    }

    void sources_eachFileHasItsOwnEntryAndNoteUnderItsFullPath() {
        const EnvironmentGuard guard("VANT_DB_PASSWORD");
        qunsetenv("VANT_DB_PASSWORD");
        const TestBook first;
        const TestBook second;
        const QTemporaryDir settings;
        const QString notesFile = QDir(settings.path()).filePath(QStringLiteral("vant/books.ini"));
        BookPasswordNotes notes(notesFile);
        FakeSecretStore secrets;
        PasswordSources sources(secrets, notes);
        QVERIFY(sources.keep(first.path(), QStringLiteral("prima")));
        QVERIFY(sources.keep(second.path(), QStringLiteral("seconda")));
        const auto opensWithKey = [](const QString& key) {
            return [key](const QString& password) { return password == key; };
        };
        QCOMPARE(sources.find(first.path(), opensWithKey(QStringLiteral("prima"))), QStringLiteral("prima"));
        QCOMPARE(sources.find(second.path(), opensWithKey(QStringLiteral("seconda"))), QStringLiteral("seconda"));
        // A file of the same name in another folder has no entry or note of its own.
        QTemporaryDir elsewhere;
        QVERIFY(!notes.hasOwnPassword(bookPathIn(elsewhere.path())));
        QCOMPARE(sources.find(bookPathIn(elsewhere.path()), opensWithKey(QStringLiteral("prima"))),
                 std::optional<QString>());
        // The note is on the disk, in a folder of the user's own, for every later reader.
        QVERIFY(BookPasswordNotes(notesFile).hasOwnPassword(first.path()));
        QCOMPARE(QFileInfo(QFileInfo(notesFile).path()).permissions() & 0x0077, QFileDevice::Permissions());

        // However the file is reached, its key and its note are those of the one full path.
        const QString link = QDir(elsewhere.path()).filePath(QStringLiteral("collegamento.mdb"));
        QVERIFY(QFile::link(first.path(), link));
        const QString roundabout =
            QDir(first.folder()).filePath(QStringLiteral("../") + QFileInfo(first.folder()).fileName()) +
            QStringLiteral("/db_vant.mdb");
        const QString canonical = QFileInfo(first.path()).canonicalFilePath();
        QCOMPARE(secretKey(first.path()), canonical);
        QCOMPARE(secretKey(link), canonical);
        QCOMPARE(secretKey(roundabout), canonical);
        QVERIFY(notes.hasOwnPassword(link));
        QVERIFY(notes.hasOwnPassword(roundabout));
        QCOMPARE(sources.find(link, opensWithKey(QStringLiteral("prima"))), QStringLiteral("prima"));
        QVERIFY(pendingSecretKey(link) != secretKey(link));
        // A file still to be made gets its absolute path.
        QCOMPARE(secretKey(QDir(elsewhere.path()).filePath(QStringLiteral("x/../nuovo.mdb"))),
                 QDir(QFileInfo(elsewhere.path()).canonicalFilePath()).filePath(QStringLiteral("nuovo.mdb")));
    }

    void keychainStore_keepsAndReadsAnEntry() {
        if (!sessionOffersSecretStore())
            QSKIP("No secret service on the session bus.");
        KeychainSecretStore store(QStringLiteral("vant-test"));
        const QString key = QStringLiteral("/vant-test/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString password = QStringLiteral("parola è segreta");
        QVERIFY(store.write(key, password));
        const SecretLookup found = store.read(key);
        QVERIFY(store.remove(key));
        QVERIFY(found.reachable);
        QVERIFY(found.password.has_value());
        QCOMPARE(found.password.value_or(QString()), password);
        const SecretLookup gone = store.read(key);
        QVERIFY(gone.reachable);
        QVERIFY(!gone.password.has_value());
    }

    // --- passwd ------------------------------------------------------------------------------

    void passwd_changesTheKeyAndKeepsTheNewPassword() {
        TestBook book;
        book.add(QDate(2003, 6, 10), 7, QStringLiteral("bollo auto"));
        book.add(QDate(2004, 1, 1), 0, QStringLiteral("assicurazione"));
        const QString replacement = QStringLiteral("nuova parola d'ordine");
        FakeSecretStore secrets;
        secrets.entries[book.path()] = TestBook::password;

        const ToolRun run = runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), book.path()},
                                         {.secrets = &secrets, .input = lines({replacement, replacement})});

        // The store had the current password, so only the new one was read, twice.
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QStringLiteral("cambiata")), qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(!run.shows(replacement));
        QVERIFY(!run.shows(TestBook::password));
        QVERIFY(opensWith(book.path(), replacement));
        QVERIFY(!opensWith(book.path(), TestBook::password));
        QCOMPARE(integrity(book.path(), replacement), QStringList{QStringLiteral("ok")});
        QCOMPARE(ids(book.path(), replacement), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(secrets.entries.at(book.path()), replacement);
        QVERIFY(!secrets.entries.count(pendingSecretKey(book.path())));
        // The next call finds the book by its new password in the store.
        QCOMPARE(
            runInProcess({QStringLiteral("check"), QStringLiteral("--db"), book.path()}, {.secrets = &secrets}).code,
            0);
    }

    void passwd_refusesAndLeavesTheBookAsItWas_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        const QString current = TestBook::password;
        const QString replacement = QStringLiteral("rifiutata-7");
        QTest::newRow("wrong current password") << lines({QStringLiteral("sbagliata-3"), replacement, replacement})
                                                << QStringLiteral("Password non valida");
        QTest::newRow("new ones differ") << lines({current, replacement, QStringLiteral("rifiutato-8")})
                                         << QStringLiteral("non coincidono");
        QTest::newRow("empty new one") << lines({current, QString(), QString()})
                                       << QStringLiteral("non può essere vuota");
        QTest::newRow("no repetition") << lines({current, replacement}) << QStringLiteral("manca la nuova password");
        QTest::newRow("no input") << QString() << QStringLiteral("manca la password attuale");
        QTest::newRow("empty current one") << lines({QString(), replacement, replacement})
                                           << QStringLiteral("la password attuale non può essere vuota");
    }

    void passwd_refusesAndLeavesTheBookAsItWas() {
        QFETCH(QString, input);
        QFETCH(QString, message);
        TestBook book;
        book.add(QDate(2003, 6, 10), 0, QStringLiteral("bollo"));
        const QByteArray before = book.bytes();
        FakeSecretStore secrets;

        const ToolRun run = runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), book.path()},
                                         {.secrets = &secrets, .input = input});

        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(u"vant-db: "), qPrintable(run.err));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        for (const QString& typed : input.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(!run.shows(typed), qPrintable(typed));
        QCOMPARE(book.bytes(), before);
        QVERIFY(opensWith(book.path(), TestBook::password));
        QVERIFY(secrets.entries.empty());
    }

    void passwd_bookHeldByAnotherProgramIsRefusedAndLeftAsItWas() {
        TestBook book;
        book.add(QDate(2003, 6, 10), 0, QStringLiteral("bollo"));
        const QByteArray before = book.bytes();
        const QString replacement = QStringLiteral("mentre è aperto");
        FakeSecretStore secrets;
        BookLock holder(book.path());
        QCOMPARE(holder.tryLock(), BookLock::Outcome::Locked);
        BookLock probe(book.path());
        QCOMPARE(probe.tryLock(), BookLock::Outcome::HeldElsewhere);

        const ToolRun run =
            runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), book.path()},
                         {.secrets = &secrets, .input = lines({TestBook::password, replacement, replacement})});

        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("vant-db: ") + probe.refusal().description() + u'\n');
        QVERIFY(run.err.contains(QStringLiteral("già aperto in un altro programma")));
        QCOMPARE(book.bytes(), before);
        QVERIFY(opensWith(book.path(), TestBook::password));
        QVERIFY(secrets.entries.empty());

        // Once the other program is done, the password changes.
        holder.unlock();
        QCOMPARE(runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), book.path()},
                              {.secrets = &secrets, .input = lines({TestBook::password, replacement, replacement})})
                     .code,
                 0);
        QVERIFY(opensWith(book.path(), replacement));
    }

    void passwd_withoutAReachableStoreWarnsAndKeepsTheChange() {
        TestBook book;
        FakeSecretStore secrets;
        secrets.reachable = false;
        const QString replacement = QStringLiteral("senza portachiavi");

        const ToolRun run =
            runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), book.path()},
                         {.secrets = &secrets, .input = lines({TestBook::password, replacement, replacement})});

        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains(QStringLiteral("VANT_DB_PASSWORD")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("portachiavi")), qPrintable(run.err));
        QVERIFY(!run.shows(replacement));
        QVERIFY(!run.shows(TestBook::password));
        QVERIFY(opensWith(book.path(), replacement));
    }

    void passwd_warnsWhenTheEnvironmentWouldStillWin() {
        const EnvironmentGuard guard("VANT_DB_PASSWORD");
        qputenv("VANT_DB_PASSWORD", TestBook::password.toUtf8());
        TestBook book;
        FakeSecretStore secrets;
        const QString replacement = QStringLiteral("nuova");

        const ToolRun run = runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), book.path()},
                                         {.secrets = &secrets, .input = lines({replacement, replacement})});

        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains(QStringLiteral("VANT_DB_PASSWORD è impostata")), qPrintable(run.err));
        QVERIFY(!run.shows(TestBook::password));
        QCOMPARE(secrets.entries.at(book.path()), replacement);
    }

    void passwd_aFailedChangeLeavesTheOldPassword_data() {
        QTest::addColumn<QString>("lock");
        QTest::newRow("another program reading") << "reading";
        QTest::newRow("another program writing") << "writing";
        QTest::newRow("another program holding the file") << "exclusive";
    }

    void passwd_aFailedChangeLeavesTheOldPassword() {
        QFETCH(QString, lock);
        TestBook book;
        book.add(QDate(2003, 6, 10), 0, QStringLiteral("bollo"));
        const QString replacement = QStringLiteral("mai applicata");
        {
            const LockHolder holder(book.path(), TestBook::password, lock);
            try {
                changeBookPassword(book.path(), TestBook::password, replacement, std::chrono::milliseconds(0));
                QFAIL("The change went through a lock.");
            } catch (const Error& failure) {
                QVERIFY(!failure.description().contains(replacement));
                QVERIFY(!failure.description().contains(TestBook::password));
            }
        }
        QVERIFY(opensWith(book.path(), TestBook::password));
        QVERIFY(!opensWith(book.path(), replacement));
        QCOMPARE(ids(book.path(), TestBook::password), QStringList{QStringLiteral("1")});
    }

    // A disk that takes no more is named as such, not as a file in use.
    void passwd_fullDisk_namesTheDisk() {
        TestBook book;
        for (int i = 0; i < 50; ++i)
            book.add(QDate(2003, 6, 10), 0, QString(500, u'x'));
        const QString replacement = QStringLiteral("mai applicata");
        std::optional<Error> failure;
        {
            // The journal, which holds every page before the new key is written, finds no room.
            const FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(book.path()).size() / 2 + 100));
            try {
                changeBookPassword(book.path(), TestBook::password, replacement);
            } catch (const Error& error) {
                failure = error;
            }
        }
        QVERIFY(failure);
        const QString description = failure->description();
        QVERIFY2(!description.contains(u"in uso"), qPrintable(description));
        QVERIFY2(description.startsWith(QStringLiteral("La password non è stata cambiata")), qPrintable(description));
        QVERIFY2(description.contains(u"disco"), qPrintable(description));
        QVERIFY(opensWith(book.path(), TestBook::password));
    }

    void passwd_theCommandReportsAFailedChange() {
        TestBook book;
        FakeSecretStore secrets;
        const QString replacement = QStringLiteral("mai applicata");
        ToolRun run;
        {
            // The lock outlasts the tool's wait for it.
            const LockHolder holder(book.path(), TestBook::password, QStringLiteral("reading"));
            run = runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), book.path()},
                               {.secrets = &secrets, .input = lines({TestBook::password, replacement, replacement})});
        }
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("non è stata cambiata")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("in uso da un altro programma")), qPrintable(run.err));
        QVERIFY(!run.shows(replacement));
        QVERIFY(!run.shows(TestBook::password));
        QVERIFY(secrets.entries.empty());
        QVERIFY(opensWith(book.path(), TestBook::password));
    }

    // The processes that hold passwords write no core and keep their memory from other processes
    // of the user: the kernel then gives their /proc entries to root. They run as nobody, whose
    // own processes are otherwise shown as nobody's.
    void binary_processesThatHoldPasswords_cannotBeDumped_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("privateMemory");
        QTest::newRow("vant-db waiting in passwd") << toolBinaryPath << true;
        QTest::newRow("vant at start-up") << QStringLiteral(VANT_BINARY_DIR "/vant") << true;
        QTest::newRow("another program") << QStringLiteral("/bin/sleep") << false;
    }
    void binary_processesThatHoldPasswords_cannotBeDumped() {
        QFETCH(QString, program);
        QFETCH(bool, privateMemory);
        TestBook book;
        QVERIFY(setMode(book.folder(), 0777));
        QVERIFY(setMode(book.path(), 0666));
        QStringList arguments{QStringLiteral("60")};
        if (program == toolBinaryPath)
            arguments = {QStringLiteral("passwd"), QStringLiteral("--db"), book.path()};
        else if (!program.endsWith(u"sleep"))
            arguments.clear();
        QProcessEnvironment environment = toolEnvironment(std::nullopt);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(book.folder());
        runAsNobodyWhenRoot(process);
        const ProgramForAnyUser copy(program);
        QVERIFY(!copy.path().isEmpty());
        process.start(copy.path(), arguments);
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        const QByteArray status = QByteArray("/proc/") + QByteArray::number(process.processId()) + "/status";
        const uid_t runAs = ::geteuid() == 0 ? 65534 : ::geteuid();
        // main turns it off first thing, just after the start.
        struct stat entry {};
        for (int wait = 0; wait < 300; ++wait) {
            if (::stat(status.constData(), &entry) != 0 || entry.st_uid == 0 || !privateMemory ||
                process.state() != QProcess::Running)
                break;
            QTest::qWait(100);
        }
        const bool running = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished();
        QVERIFY2(running, qPrintable(QString::fromUtf8(process.readAllStandardError())));
        QCOMPARE(entry.st_uid, privateMemory ? uid_t(0) : runAs);
    }

    void passwd_binaryReadsThePasswordsFromAPipe() {
        QTemporaryDir dir;
        const QString path = bookPathIn(dir.path());
        EventStore::create(path, defaultPassword);
        const QString replacement = QStringLiteral("dalla pipe");
        QProcess process;
        process.setProcessEnvironment(keyringFreeEnvironment(std::nullopt, dir.path()));
        process.start(toolBinaryPath, {QStringLiteral("passwd"), QStringLiteral("--db"), path});
        // A book with the default password: only the new one is read, twice.
        process.write(lines({replacement, replacement}).toUtf8());
        process.closeWriteChannel();
        const ToolRun run = finishToolRun(process);

        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 0);
        // No secret store is reachable in this environment, which the tool says.
        QVERIFY2(run.err.contains(QStringLiteral("VANT_DB_PASSWORD")), qPrintable(run.err));
        QVERIFY(!run.shows(replacement));
        QVERIFY(!run.shows(defaultPassword));
        QVERIFY(opensWith(path, replacement));
        QVERIFY(!opensWith(path, defaultPassword));
    }

    void passwd_binaryOnATerminalShowsNoPassword() {
        QTemporaryDir dir;
        const QString path = bookPathIn(dir.path());
        EventStore::create(path, defaultPassword);
        const QString replacement = QStringLiteral("dal terminale");
        PseudoTerminal terminal;
        QVERIFY(terminal.isOpen());
        QProcess process;
        terminal.startTool(process, keyringFreeEnvironment(std::nullopt, dir.path()),
                           {QStringLiteral("passwd"), QStringLiteral("--db"), path});
        QVERIFY(process.waitForStarted());

        // Each password is typed once its prompt is there, as a person would.
        // The default password opens the book, so the current one is not asked for.
        QString prompts;
        QVERIFY2(waitForError(process, prompts, QStringLiteral("Nuova password: ")), qPrintable(prompts));
        QVERIFY(terminal.type(replacement.toUtf8() + '\n'));
        QVERIFY2(waitForError(process, prompts, QStringLiteral("Ripetere la nuova password: ")), qPrintable(prompts));
        QVERIFY(terminal.type(replacement.toUtf8() + '\n'));
        ToolRun run = finishToolRun(process);
        run.err.prepend(prompts);
        const QString shown = QString::fromUtf8(terminal.shown());

        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 0);
        QVERIFY(!run.shows(replacement));
        QVERIFY(!run.shows(defaultPassword));
        // The terminal moved to a new line for each one and echoed none of it.
        QVERIFY2(!shown.contains(replacement) && !shown.contains(defaultPassword), qPrintable(shown));
        QCOMPARE(shown.count(u'\n'), 2);
        QVERIFY2(!prompts.contains(QStringLiteral("Password attuale")), qPrintable(prompts));
        QVERIFY(opensWith(path, replacement));
    }

    // A command that needs the password and finds none asks for it on a terminal, without echo;
    // without a terminal it says how to give one.
    void binary_asksOnATerminalWhenNoSourceHasThePassword_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("code");
        QTest::newRow("right") << TestBook::password << 0;
        QTest::newRow("wrong") << QStringLiteral("sbagliata") << 1;
    }

    void binary_asksOnATerminalWhenNoSourceHasThePassword() {
        QFETCH(QString, typed);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString path = bookPathIn(dir.path());
        EventStore::create(path, TestBook::password);
        PseudoTerminal terminal;
        QVERIFY(terminal.isOpen());
        QProcess process;
        terminal.startTool(process, keyringFreeEnvironment(std::nullopt, dir.path()),
                           {QStringLiteral("check"), QStringLiteral("--db"), path});
        QVERIFY(process.waitForStarted());
        QString prompts;
        QVERIFY2(waitForError(process, prompts, QStringLiteral("Password del database %1: ").arg(path)),
                 qPrintable(prompts));
        QVERIFY(terminal.type(typed.toUtf8() + '\n'));
        ToolRun run = finishToolRun(process);
        run.err.prepend(prompts);
        const QString shown = QString::fromUtf8(terminal.shown());

        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, code);
        QVERIFY(!run.shows(typed));
        QVERIFY2(!shown.contains(typed), qPrintable(shown));
        if (code == 0)
            QVERIFY2(run.out.contains(QStringLiteral("in ordine")), qPrintable(run.out));
        else
            QVERIFY2(run.err.contains(QStringLiteral("La password non apre il database %1").arg(path)),
                     qPrintable(run.err));

        // From a pipe nothing is read: the tool says how to give the password.
        QProcess piped;
        piped.setProcessEnvironment(keyringFreeEnvironment(std::nullopt, dir.path()));
        piped.start(toolBinaryPath, {QStringLiteral("check"), QStringLiteral("--db"), path});
        piped.write((TestBook::password + u'\n').toUtf8());
        piped.closeWriteChannel();
        const ToolRun fromPipe = finishToolRun(piped);
        QCOMPARE(fromPipe.code, 1);
        QVERIFY2(fromPipe.err.contains(QStringLiteral("impostare VANT_DB_PASSWORD")), qPrintable(fromPipe.err));
    }

    void binary_aSecretServiceThatNeverAnswersHangsNothing() {
        SilentSecretServiceBus bus;
        if (bus.address().isEmpty())
            QSKIP("No dbus-daemon to run a bus of the test's own.");
        QTemporaryDir dir;
        const QString path = bookPathIn(dir.path());
        EventStore::create(path, defaultPassword);
        QProcessEnvironment environment = keyringFreeEnvironment(std::nullopt, dir.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        // The store gives no answer, so the default password opens the book.
        QProcess check;
        check.setProcessEnvironment(environment);
        check.start(toolBinaryPath, {QStringLiteral("check"), QStringLiteral("--db"), path});
        const ToolRun checked = finishToolRun(check);
        QVERIFY2(checked.finished, qPrintable(checked.err));
        QCOMPARE(checked.code, 0);
        QVERIFY2(checked.out.contains(QStringLiteral("in ordine")), qPrintable(checked.out));

        const QString replacement = QStringLiteral("senza risposta");
        QProcess passwd;
        passwd.setProcessEnvironment(environment);
        passwd.start(toolBinaryPath, {QStringLiteral("passwd"), QStringLiteral("--db"), path});
        passwd.write(lines({replacement, replacement}).toUtf8());
        passwd.closeWriteChannel();
        const ToolRun changed = finishToolRun(passwd);
        QVERIFY2(changed.finished, qPrintable(changed.err));
        QCOMPARE(changed.code, 0);
        QVERIFY2(changed.err.contains(QStringLiteral("VANT_DB_PASSWORD")), qPrintable(changed.err));
        QVERIFY(!changed.shows(replacement));
        QVERIFY(opensWith(path, replacement));

        // The book now has a password of its own, so a login notification asks the store, which
        // still gives no answer: it ends, and says how to give the password.
        QProcess notify;
        notify.setProcessEnvironment(environment);
        notify.start(toolBinaryPath,
                     {QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), path});
        const ToolRun notified = finishToolRun(notify);
        QVERIFY2(notified.finished, qPrintable(notified.err));
        QCOMPARE(notified.code, 1);
        QVERIFY2(notified.err.contains(QStringLiteral("VANT_DB_PASSWORD")), qPrintable(notified.err));
        // With the password in the environment the store is not needed; an empty day shows nothing.
        environment.insert(QStringLiteral("VANT_DB_PASSWORD"), replacement);
        notify.setProcessEnvironment(environment);
        notify.start(toolBinaryPath,
                     {QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), path});
        const ToolRun withPassword = finishToolRun(notify);
        QVERIFY2(withPassword.finished, qPrintable(withPassword.err));
        QCOMPARE(withPassword.code, 0);
        QVERIFY(!withPassword.shows(replacement));
        QVERIFY2(!withPassword.err.contains(QStringLiteral("La password non apre")), qPrintable(withPassword.err));
    }

    // --- check -------------------------------------------------------------------------------

    void check_reportsASoundBook_data() {
        QTest::addColumn<QList<QDate>>("dueDates");
        QTest::addColumn<bool>("otherTable");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("empty") << QList<QDate>{} << false << "0"
                               << "nessuna"
                               << "nessuna";
        QTest::newRow("one event") << QList<QDate>{QDate(2003, 6, 10)} << false << "1"
                                   << "10/06/2003"
                                   << "10/06/2003";
        QTest::newRow("several, out of order")
            << QList<QDate>{QDate(2024, 12, 31), QDate(1999, 1, 2), QDate(2010, 5, 7)} << false << "3"
            << "02/01/1999"
            << "31/12/2024";
        QTest::newRow("with a table of another tool") << QList<QDate>{QDate(2003, 6, 10)} << true << "1"
                                                      << "10/06/2003"
                                                      << "10/06/2003";
    }

    void check_reportsASoundBook() {
        QFETCH(QList<QDate>, dueDates);
        QFETCH(bool, otherTable);
        QFETCH(QString, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        TestBook book;
        for (const QDate day : dueDates)
            book.add(day, 0, QStringLiteral("evento"));
        if (otherTable) {
            Database database;
            database.open(book.path(), TestBook::password);
            database.execute("CREATE TABLE vant_info (chiave TEXT PRIMARY KEY, valore TEXT)");
        }
        const QByteArray before = book.bytes();
        const ToolRun run = runOnBook(QStringLiteral("check"), book);

        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("Database: %1\n"
                                         "Versione dello schema: 1\n"
                                         "Eventi: %2\n"
                                         "Prima scadenza: %3\n"
                                         "Ultima scadenza: %4\n"
                                         "Il database è in ordine.\n")
                              .arg(book.path(), count, first, last));
        QVERIFY(!run.shows(TestBook::password));
        // Read-only: the file is left exactly as it was.
        QCOMPARE(book.bytes(), before);
    }

    void check_notesAMissingIndexThatOnlyMakesItFaster() {
        TestBook book;
        dropSpeedIndex(book.path());
        const ToolRun run = runOnBook(QStringLiteral("check"), book);

        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY2(
            run.out.endsWith(QStringLiteral("Nota: manca l'indice dati_scadenza_rip, che rende più veloce la lista "
                                            "degli eventi scaduti; vant-db index lo aggiunge\n"
                                            "Il database è in ordine.\n")),
            qPrintable(run.out));
    }

    // --- index -------------------------------------------------------------------------------

    void index_addsWhatIsMissingAndNothingElse_data() {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("said");
        QTest::newRow("a book made before the index") << QStringList{QStringLiteral("dati_scadenza_rip")}
                                                      << "Aggiunto l'indice dati_scadenza_rip al database %1\n";
        QTest::newRow("a book made before both")
            << QStringList{QStringLiteral("dati_scadenza_rip"), QStringLiteral("dati_insoliti")}
            << "Aggiunto l'indice dati_scadenza_rip al database %1\nAggiunto l'indice dati_insoliti al database %1\n";
        QTest::newRow("a book that has them") << QStringList() << "Il database %1 ha già tutti gli indici.\n";
    }

    void index_addsWhatIsMissingAndNothingElse() {
        QFETCH(QStringList, dropped);
        QFETCH(QString, said);
        const bool missing = !dropped.isEmpty();
        TestBook book;
        book.add(QDate(2003, 6, 10), 7, QStringLiteral("evento"));
        {
            Database database;
            database.open(book.path(), TestBook::password);
            for (const QString& index : dropped)
                database.execute(("DROP INDEX " + index.toLatin1()).constData());
        }
        const std::vector<StoredEvent> events = book.events();
        const QByteArray before = book.bytes();
        const ToolRun run = runOnBook(QStringLiteral("index"), book);

        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.out, said.arg(book.path()));
        QVERIFY(book.events() == events);
        if (!missing)
            QCOMPARE(book.bytes(), before);
        // As a new book has it: check finds nothing to say.
        const ToolRun check = runOnBook(QStringLiteral("check"), book);
        QCOMPARE(check.code, 0);
        QVERIFY2(!check.out.contains(QStringLiteral("Nota:")), qPrintable(check.out));
        const char* schema = "SELECT sql FROM sqlite_master WHERE tbl_name = 'dati' ORDER BY name";
        QCOMPARE(column(book.path(), TestBook::password, schema),
                 column(TestBook().path(), TestBook::password, schema));
    }

    void index_whileTheProgramHoldsTheBook_isRefused() {
        TestBook book;
        dropSpeedIndex(book.path());
        const QByteArray before = book.bytes();
        BookLock program(book.path());
        QCOMPARE(program.tryLock(), BookLock::Outcome::Locked);
        const ToolRun run = runOnBook(QStringLiteral("index"), book);

        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("vant-db: ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("è già aperto")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(book.bytes(), before);
    }

    void check_findsWhatIsWrong_data() {
        QTest::addColumn<QStringList>("damage");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("index missing") << QStringList{QStringLiteral("DROP INDEX dati_prossima")}
                                       << QStringList{QStringLiteral("manca l'indice dati_prossima")};
        QTest::newRow("both indexes missing")
            << QStringList{QStringLiteral("DROP INDEX dati_prossima"), QStringLiteral("DROP INDEX dati_scadenza")}
            << QStringList{QStringLiteral("manca l'indice dati_scadenza"),
                           QStringLiteral("manca l'indice dati_prossima")};
        QTest::newRow("index on another column")
            << QStringList{QStringLiteral("DROP INDEX dati_scadenza"),
                           QStringLiteral("CREATE INDEX dati_scadenza ON dati(rip)")}
            << QStringList{QStringLiteral("l'indice dati_scadenza non è quello atteso: "
                                          "CREATE INDEX dati_scadenza ON dati(rip)")};
        QTest::newRow("newer schema version") << QStringList{QStringLiteral("PRAGMA user_version = 2")}
                                              << QStringList{QStringLiteral("versione dello schema 2 invece di 1")};
        QTest::newRow("no schema version") << QStringList{QStringLiteral("PRAGMA user_version = 0")}
                                           << QStringList{QStringLiteral("versione dello schema 0 invece di 1")};
        QTest::newRow("table missing") << QStringList{QStringLiteral("DROP TABLE dati")}
                                       << QStringList{QStringLiteral("manca la tabella dati"),
                                                      QStringLiteral("manca l'indice dati_scadenza"),
                                                      QStringLiteral("manca l'indice dati_prossima")};
        const QString indexes = QStringLiteral(
            "CREATE INDEX dati_scadenza ON dati(scadenza);CREATE INDEX dati_prossima ON dati(scadenza + rip)");
        QTest::newRow("column missing")
            << (QStringList{QStringLiteral("DROP TABLE dati"),
                            QStringLiteral("CREATE TABLE dati (ID INTEGER PRIMARY KEY AUTOINCREMENT, scadenza INTEGER "
                                           "NOT NULL, rip INTEGER NOT NULL DEFAULT 0, info TEXT NOT NULL DEFAULT '')")}
                << indexes.split(u';'))
            << QStringList{QStringLiteral("nella tabella dati manca la colonna davi")};
        QTest::newRow("column of another type and nullable")
            << (QStringList{QStringLiteral("DROP TABLE dati"),
                            QStringLiteral("CREATE TABLE dati (ID INTEGER PRIMARY KEY AUTOINCREMENT, scadenza INTEGER "
                                           "NOT NULL, rip INTEGER NOT NULL DEFAULT 0, info BLOB, davi INTEGER)")}
                << indexes.split(u';'))
            << QStringList{QStringLiteral("la colonna info è di tipo BLOB invece di TEXT"),
                           QStringLiteral("la colonna info ammette valori vuoti")};
        QTest::newRow("column too many and no primary key")
            << (QStringList{QStringLiteral("DROP TABLE dati"),
                            QStringLiteral("CREATE TABLE dati (ID INTEGER, scadenza INTEGER NOT NULL, rip INTEGER NOT "
                                           "NULL DEFAULT 0, info TEXT NOT NULL DEFAULT '', davi INTEGER, extra TEXT)")}
                << indexes.split(u';'))
            << QStringList{QStringLiteral("la colonna ID non è la chiave primaria"),
                           QStringLiteral("la tabella dati ha una colonna in più: extra")};
        // Values that another program may store.
        QTest::newRow("negative intervals")
            << QStringList{QStringLiteral("INSERT INTO dati (ID, scadenza, rip, info) VALUES (9, 37782, -1, 'b'), "
                                          "(4, 37782, -7, 'a'), (5, 37782, 0, 'c')")}
            << QStringList{QStringLiteral("intervallo negativo (2 eventi con ID 4, 9)")};
        QTest::newRow("twelve negative intervals")
            << QStringList{QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                   "INSERT INTO dati (ID, scadenza, rip, info) SELECT i, 37782, -i, '' FROM n")}
            << QStringList{
                   QStringLiteral("intervallo negativo (12 eventi con ID 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 e altri 2)")};
        QTest::newRow("dates that no export writes")
            << QStringList{QStringLiteral("INSERT INTO dati (ID, scadenza, rip, info, davi) VALUES "
                                          "(3, -2147483648, 0, 'a', NULL), (6, 37782, 0, 'b', 2958466), "
                                          "(7, -693593, 0, 'c', -693593), (8, 2958465, 0, 'd', NULL), "
                                          "(11, -693594, 0, 'e', NULL)")}
            << QStringList{QStringLiteral("data che non si può esportare (3 eventi con ID 3, 6, 11)")};
    }

    void check_findsWhatIsWrong() {
        QFETCH(QStringList, damage);
        QFETCH(QStringList, faults);
        TestBook book;
        {
            Database database;
            database.open(book.path(), TestBook::password);
            for (const QString& statement : damage)
                database.execute(statement.toUtf8().constData());
        }
        const ToolRun run = runOnBook(QStringLiteral("check"), book);

        QCOMPARE(run.code, 1);
        QStringList expected;
        for (const QString& fault : faults)
            expected << QStringLiteral("vant-db: ") + fault;
        expected << QStringLiteral("vant-db: il database non è in ordine.");
        QCOMPARE(run.err.split(u'\n', Qt::SkipEmptyParts), expected);
        QVERIFY2(run.out.startsWith(QStringLiteral("Database: ")), qPrintable(run.out));
        QVERIFY(!run.out.contains(QStringLiteral("in ordine")));
    }

    void check_findsADamagedFile_data() {
        QTest::addColumn<double>("where");
        QTest::addColumn<QString>("message");
        // The first page holds the salt of the key: without it nothing opens.
        QTest::newRow("first page") << 0.0 << "La password non apre il database";
        QTest::newRow("a page in the middle") << 0.5 << "integrità";
        QTest::newRow("the last page") << 0.99 << "integrità";
    }

    void check_findsADamagedFile() {
        QFETCH(double, where);
        QFETCH(QString, message);
        TestBook book;
        {
            std::vector<Event> events;
            for (int i = 0; i < 1500; ++i)
                events.push_back(Event{0, QDate(2003, 1, 1).addDays(i % 400), i % 30,
                                       QStringLiteral("evento numero %1 con un testo lungo").arg(i), std::nullopt});
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.addAll(events);
        }
        QTemporaryDir dir;
        const QString damaged = QDir(dir.path()).filePath(QStringLiteral("rovinato.mdb"));
        QByteArray bytes = book.bytes();
        QVERIFY(bytes.size() > 64 * 1024);
        const qsizetype at = qsizetype(double(bytes.size() - 64) * where);
        for (qsizetype i = at; i < at + 64; ++i)
            bytes[i] = char(bytes[i] ^ 0x5a);
        QVERIFY(writeFile(damaged, bytes));
        FakeSecretStore secrets;
        secrets.entries[book.path()] = TestBook::password;
        secrets.entries[damaged] = TestBook::password;

        const ToolRun run =
            runInProcess({QStringLiteral("check"), QStringLiteral("--db"), damaged}, {.secrets = &secrets});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!run.shows(TestBook::password));
        // The sound original still passes.
        QCOMPARE(
            runInProcess({QStringLiteral("check"), QStringLiteral("--db"), book.path()}, {.secrets = &secrets}).code,
            0);
    }

    void check_wrongPasswordFails() {
        TestBook book;
        FakeSecretStore secrets;
        secrets.entries[book.path()] = QStringLiteral("non è questa");
        const ToolRun run =
            runInProcess({QStringLiteral("check"), QStringLiteral("--db"), book.path()}, {.secrets = &secrets});
        QCOMPARE(run.code, 1);
        // No password known opens the book, and nobody can be asked for one.
        QVERIFY2(
            run.err.contains(
                QStringLiteral("La password non apre il database %1, oppure il file è danneggiato.").arg(book.path())),
            qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("VANT_DB_PASSWORD")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.shows(QStringLiteral("non è questa")));
    }

    // --- backup ------------------------------------------------------------------------------

    void backup_copiesWhatIsCommittedWhileAnotherConnectionWrites() {
        TestBook book;
        for (int day = 1; day <= 20; ++day)
            book.add(QDate(2003, 6, day), 0, QStringLiteral("evento %1").arg(day));
        QTemporaryDir dir;
        const QString during = QDir(dir.path()).filePath(QStringLiteral("durante.mdb"));
        const QString after = QDir(dir.path()).filePath(QStringLiteral("dopo.mdb"));
        FakeSecretStore secrets;
        secrets.entries[book.path()] = TestBook::password;

        Database writer;
        writer.open(book.path(), TestBook::password);
        ToolRun run;
        {
            Transaction open(writer);
            writer.execute("INSERT INTO dati (scadenza, info) VALUES (40000, 'in corso')");
            writer.execute("DELETE FROM dati WHERE ID = 3");
            run = runInProcess({QStringLiteral("backup"), QStringLiteral("--db"), book.path(), during},
                               {.secrets = &secrets});
            open.commit();
        }
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY2(run.out.contains(during), qPrintable(run.out));
        QVERIFY(!run.shows(TestBook::password));
        QCOMPARE(fileMode(during), mode_t(0600));
        QCOMPARE(integrity(during, TestBook::password), QStringList{QStringLiteral("ok")});
        QStringList committed;
        for (int id = 1; id <= 20; ++id)
            committed << QString::number(id);
        QCOMPARE(ids(during, TestBook::password), committed);

        // Between writes the copy holds every one of them.
        writer.execute("UPDATE dati SET info = 'cambiato' WHERE ID = 1");
        QCOMPARE(
            runInProcess({QStringLiteral("backup"), QStringLiteral("--db"), book.path(), after}, {.secrets = &secrets})
                .code,
            0);
        QCOMPARE(integrity(after, TestBook::password), QStringList{QStringLiteral("ok")});
        QCOMPARE(ids(after, TestBook::password), ids(book.path(), TestBook::password));
        QCOMPARE(column(after, TestBook::password, "SELECT info FROM dati WHERE ID = 1"),
                 QStringList{QStringLiteral("cambiato")});
        QVERIFY(!opensWith(after, defaultPassword));
        // The copy's password is kept for it as the book's is.
        QCOMPARE(secrets.entries.at(QFileInfo(after).canonicalFilePath()), TestBook::password);
    }

    void backup_copiesAConsistentStateWhileCommitsGoOn() {
        TestBook book;
        book.add(QDate(2003, 6, 10), 0, QStringLiteral("primo"));
        constexpr int writes = 300;
        std::atomic<bool> writerFailed{false};
        std::thread writer([&] {
            try {
                Database database;
                database.open(book.path(), TestBook::password);
                Statement insert = database.prepare("INSERT INTO dati (scadenza, info) VALUES (:scadenza, :info)");
                for (int i = 0; i < writes; ++i) {
                    insert.bind(":scadenza", 37782 + i).bind(":info", QStringLiteral("scritto %1").arg(i)).run();
                    insert.reset();
                }
            } catch (const Error&) {
                writerFailed = true;
            }
        });
        QTemporaryDir dir;
        QStringList copies;
        for (int i = 0; i < 5; ++i) {
            copies << QDir(dir.path()).filePath(QStringLiteral("copia%1.mdb").arg(i));
            backupBook(book.path(), TestBook::password, copies.last());
        }
        writer.join();
        QVERIFY(!writerFailed);

        // Each copy is one moment of the book: every row committed up to it, and no gap.
        for (const QString& copy : copies) {
            QCOMPARE(integrity(copy, TestBook::password), QStringList{QStringLiteral("ok")});
            const QStringList found = ids(copy, TestBook::password);
            QVERIFY(!found.isEmpty() && found.size() <= writes + 1);
            for (qsizetype i = 0; i < found.size(); ++i)
                QCOMPARE(found.at(i), QString::number(i + 1));
        }
        QCOMPARE(ids(book.path(), TestBook::password).size(), writes + 1);
    }

    void backup_refusesAnExistingDestination() {
        TestBook book;
        QTemporaryDir dir;
        const QString destination = QDir(dir.path()).filePath(QStringLiteral("esistente.mdb"));
        QVERIFY(writeFile(destination, "da non toccare"));
        FakeSecretStore secrets;
        secrets.entries[book.path()] = TestBook::password;

        const ToolRun run = runInProcess({QStringLiteral("backup"), QStringLiteral("--db"), book.path(), destination},
                                         {.secrets = &secrets});

        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("esiste già")), qPrintable(run.err));
        QCOMPARE(fileBytes(destination), QByteArray("da non toccare"));
        // Not even the book itself.
        QCOMPARE(runInProcess({QStringLiteral("backup"), QStringLiteral("--db"), book.path(), book.path()},
                              {.secrets = &secrets})
                     .code,
                 1);
        QVERIFY(opensWith(book.path(), TestBook::password));
    }

    void backup_removesACopyThatFailed() {
        TestBook book;
        QTemporaryDir dir;
        const QString wrongPassword = QDir(dir.path()).filePath(QStringLiteral("password.mdb"));
        FakeSecretStore secrets;
        secrets.entries[book.path()] = QStringLiteral("non è questa");
        const ToolRun run = runInProcess({QStringLiteral("backup"), QStringLiteral("--db"), book.path(), wrongPassword},
                                         {.secrets = &secrets});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("La password non apre il database")), qPrintable(run.err));
        QVERIFY(!run.shows(QStringLiteral("non è questa")));
        QVERIFY(!QFileInfo::exists(wrongPassword));

        const QString locked = QDir(dir.path()).filePath(QStringLiteral("bloccato.mdb"));
        {
            const LockHolder holder(book.path(), TestBook::password, QStringLiteral("exclusive"));
            QVERIFY_THROWS_EXCEPTION(Error,
                                     backupBook(book.path(), TestBook::password, locked, std::chrono::milliseconds(0)));
        }
        QVERIFY(!QFileInfo::exists(locked));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // --- Usage -------------------------------------------------------------------------------

    void commands_refuseWrongArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("passwd with a path") << QStringList{QStringLiteral("passwd"), QStringLiteral("x.mdb")};
        QTest::newRow("check with a path") << QStringList{QStringLiteral("check"), QStringLiteral("x.mdb")};
        QTest::newRow("backup without destination") << QStringList{QStringLiteral("backup")};
        QTest::newRow("backup with --db and no destination")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--db")};
        QTest::newRow("backup with two destinations")
            << QStringList{QStringLiteral("backup"), QStringLiteral("a.mdb"), QStringLiteral("b.mdb")};
    }

    void commands_refuseWrongArguments() {
        QFETCH(QStringList, arguments);
        FakeSecretStore secrets;
        const ToolRun run = runInProcess(arguments, {.secrets = &secrets});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("Uso: vant-db ") + arguments.first()), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVantDbSecrets)

#include "test_vant_db_secrets.moc"
