// The companion tool vant-db: "create" in-process and through the real binary, the file it makes
// (password, schema, permissions), its refusals, usage errors and exit codes, and the book it makes
// as the store and the program's start-up open it.
#include "core/error.h"
#include "store/book_file.h"
#include "store/database.h"
#include "store/event_store.h"
#include "store/password_sources.h"
#include "support/as_loaded.h"
#include "support/environment_guard.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/process_limits.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "tools/vant-db/vant_db_command.h"
#include "ui/main_window.h"
#include "ui/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vant;
using namespace vant::test;

namespace {

// The password that the tool run in-process finds for every book.
const QString toolPassword = TestBook::password;
// The program's former built-in password: files made without a setting must keep opening with it.
const QString defaultPassword = QStringLiteral("R816KM52X");

// The help of the tool, or of one of its commands.
QString usageText(const QString& command = QString()) {
    return runInProcess(command.isEmpty() ? QStringList{QStringLiteral("--help")}
                                          : QStringList{command, QStringLiteral("--help")})
        .out;
}

// One column of every row of a query, NULL as "NULL".
QStringList column(const Database& database, const char* sql, int index = 0) {
    Statement rows = database.prepare(sql);
    QStringList values;
    while (rows.step())
        values << (rows.isNull(index) ? QStringLiteral("NULL") : rows.text(index));
    return values;
}

class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask)
        : previous_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(previous_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t previous_;
};

class CurrentFolderGuard {
public:
    explicit CurrentFolderGuard(const QString& folder)
        : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolderGuard() { QDir::setCurrent(previous_); }
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    QString previous_;
};

// The rows of dati in the book at path, read apart from the tool.
QStringList storedRows(const QString& path) {
    Database database;
    database.open(path, toolPassword, {.access = OpenOptions::Access::ReadOnly});
    Statement rows = database.prepare("SELECT ID, scadenza, rip, info FROM dati ORDER BY ID");
    QStringList result;
    while (rows.step())
        result << QStringLiteral("%1|%2|%3|%4")
                      .arg(rows.integer(0))
                      .arg(rows.integer(1))
                      .arg(rows.integer(2))
                      .arg(rows.text(3));
    return result;
}

// A copy, in folder, of a book whose change was cut short by a crash: the book and the journal
// beside it as they were in the middle of a large transaction that another connection never
// committed. The engine calls such a journal hot and rolls it back at the next read.
QString bookWithHotJournal(const TestBook& book, const QTemporaryDir& folder) {
    QByteArray bookBytes;
    QByteArray journalBytes;
    {
        Database writer;
        writer.open(book.path(), toolPassword);
        // A small cache spills the changed pages into the file before the commit.
        writer.execute("PRAGMA cache_size = 2");
        writer.execute("BEGIN IMMEDIATE");
        writer.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "INSERT INTO dati (scadenza, rip, info) SELECT 40000, 0, hex(randomblob(500)) FROM n");
        writer.execute("UPDATE dati SET info = 'cambiato'");
        bookBytes = fileBytes(book.path());
        journalBytes = fileBytes(book.path() + QStringLiteral("-journal"));
        writer.execute("ROLLBACK");
    }
    const QString copy = folder.filePath(QStringLiteral("interrotto.mdb"));
    if (journalBytes.isEmpty() || bookBytes == book.bytes() || !writeFile(copy, bookBytes) ||
        !writeFile(copy + QStringLiteral("-journal"), journalBytes))
        return QString();
    return copy;
}

} // namespace

class TestVantDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every command that works on a book names the one that is missing.
    void missingBook_isNamed_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("check") << QStringList{QStringLiteral("check")};
        QTest::newRow("export --csv") << QStringList{QStringLiteral("export"), QStringLiteral("--csv"),
                                                     QStringLiteral("-")};
        QTest::newRow("export --ics to a file")
            << QStringList{QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("OUT")};
        QTest::newRow("backup") << QStringList{QStringLiteral("backup"), QStringLiteral("OUT")};
        QTest::newRow("today") << QStringList{QStringLiteral("today")};
        QTest::newRow("list") << QStringList{QStringLiteral("list")};
        QTest::newRow("add") << QStringList{QStringLiteral("add"), QStringLiteral("1/1/2099"), QStringLiteral("x")};
        QTest::newRow("delete") << QStringList{QStringLiteral("delete"), QStringLiteral("1")};
    }
    void missingBook_isNamed() {
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("manca.mdb"));
        arguments.replaceInStrings(QStringLiteral("OUT"), folder.filePath(QStringLiteral("uscita")));
        const ToolRun run = runInProcess(arguments << QStringLiteral("--db") << missing);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.endsWith(QStringLiteral("vant-db: il database %1 non esiste.\n").arg(missing)) ||
                     run.err == QStringLiteral("vant-db: %1: il database %1 non esiste.\n").arg(missing),
                 qPrintable(run.err));
        QVERIFY(entries(folder.path()).isEmpty());
    }

    // Where the book cannot be written the journal stays, and the command says why it cannot read.
    void readOnlyCommand_onABookThatCannotBeWritten_saysWhatACrashLeft() {
        TestBook book;
        book.add(QDate(2027, 3, 5), 0, QStringLiteral("Bollo auto"));
        QTemporaryDir folder;
        const QString copy = bookWithHotJournal(book, folder);
        QVERIFY(!copy.isEmpty());
        const QByteArray before = fileBytes(copy);
        QVERIFY(setMode(copy, 0444));
        QVERIFY(setMode(copy + QStringLiteral("-journal"), 0444));
        QVERIFY(setMode(folder.path(), 0555));
        const ProgramForAnyUser tool(toolBinaryPath);
        QVERIFY(!tool.path().isEmpty());
        QProcess process;
        process.setProcessEnvironment(toolEnvironment(toolPassword));
        // Root writes whatever the modes say: the tool runs as nobody.
        runAsNobodyWhenRoot(process);
        process.start(tool.path(), {QStringLiteral("check"), QStringLiteral("--db"), copy});
        const ToolRun run = finishToolRun(process);
        QVERIFY(setMode(folder.path(), 0700));
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("vant-db: Il file di database contiene una modifica interrotta")),
                 qPrintable(run.err));
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("-journal")));
        QCOMPARE(fileBytes(copy), before);
    }

    // A name that fits the file system while its journal's ("-journal" added) does not is named as
    // the cause of a failed change, not the folder's permissions; reading needs no journal.
    void bookNameTooLongForItsJournal_isNamedAsTheCause() {
        QTemporaryDir folder;
        const QString longName = folder.filePath(QString(250, u'a') + QStringLiteral(".mdb"));
        const ToolRun create = runInProcess({QStringLiteral("create"), longName});
        QCOMPARE(create.code, 1);
        QVERIFY2(create.err.contains(QStringLiteral("Il nome del file di database è troppo lungo")),
                 qPrintable(create.err));
        QVERIFY2(!create.err.contains(QStringLiteral("cartella non si può scrivere")), qPrintable(create.err));
        QVERIFY(entries(folder.path()).isEmpty());

        TestBook book;
        book.add(QDate(2027, 3, 5), 0, QStringLiteral("Bollo auto"));
        QVERIFY(QFile::copy(book.path(), longName));
        QCOMPARE(runInProcess({QStringLiteral("check"), QStringLiteral("--db"), longName}).code, 0);
        EventStore store;
        store.open(longName, toolPassword);
        try {
            store.add(Event{0, QDate(2027, 3, 6), 0, QStringLiteral("nuovo"), std::nullopt});
            QFAIL("the change was saved");
        } catch (const Error& failure) {
            QVERIFY2(failure.description().startsWith(QStringLiteral("Il nome del file di database è troppo lungo")),
                     qPrintable(failure.description()));
            QVERIFY(failure.mayPass());
        }
    }

    // After a crash mid-change the commands that only read roll the change back and go on.
    void readOnlyCommands_rollBackAChangeThatACrashCutShort_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("check") << QStringList{QStringLiteral("check")};
        QTest::newRow("today") << QStringList{QStringLiteral("today")};
        QTest::newRow("today --notify") << QStringList{QStringLiteral("today"), QStringLiteral("--notify")};
        QTest::newRow("today --days") << QStringList{QStringLiteral("today"), QStringLiteral("--days"),
                                                     QStringLiteral("3")};
        QTest::newRow("export --csv") << QStringList{QStringLiteral("export"), QStringLiteral("--csv"),
                                                     QStringLiteral("-")};
        QTest::newRow("backup") << QStringList{QStringLiteral("backup"), QStringLiteral("COPY")};
        QTest::newRow("list") << QStringList{QStringLiteral("list")};
    }
    void readOnlyCommands_rollBackAChangeThatACrashCutShort() {
        QFETCH(QStringList, arguments);
        TestBook book;
        const QDate day(2027, 3, 5);
        book.add(day, 0, QStringLiteral("Bollo auto"));
        book.add(day, 7, QStringLiteral("Riunione"));
        const QStringList committed = storedRows(book.path());
        QTemporaryDir folder;
        const QString copy = bookWithHotJournal(book, folder);
        QVERIFY(!copy.isEmpty());
        const QString copyOfCopy = folder.filePath(QStringLiteral("copia.mdb"));
        arguments.replaceInStrings(QStringLiteral("COPY"), copyOfCopy);
        RecordingNotifier notifier;
        const ToolRun run =
            runInProcess(arguments << QStringLiteral("--db") << copy, {.today = day, .notifier = &notifier});
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.code, 0);
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-journal")));
        QCOMPARE(storedRows(copy), committed);
        if (arguments.first() == u"backup")
            QCOMPARE(storedRows(copyOfCopy), committed);
        if ((arguments.first() == u"today" && !arguments.contains(QStringLiteral("--notify"))) ||
            arguments.first() == u"list")
            QVERIFY2(run.out.contains(QStringLiteral("Riunione")), qPrintable(run.out));
    }

    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        QVERIFY2(QFileInfo(toolBinaryPath).isExecutable(), qPrintable(toolBinaryPath));
    }

    void create_atPath_writesEmptyEncryptedBookWithTheSchema() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nuovo.mdb"));
        ToolRun run;
        {
            // Even a permissive umask must not open the book to other users.
            UmaskGuard mask(0);
            run = runInProcess({QStringLiteral("create"), path},
                               {.programFolder = dir.filePath(QStringLiteral("programma"))});
        }
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(u"Creato il database vuoto "), qPrintable(run.out));
        QVERIFY2(run.out.contains(path), qPrintable(run.out));
        QVERIFY(run.out.endsWith(u'\n'));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(!run.out.contains(toolPassword));
        // Nothing beside the file, such as a journal, and nothing in the program's folder.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("nuovo.mdb")});
        QCOMPARE(fileMode(path), mode_t(0600));

        // Encrypted: neither the plain SQLite header nor the text of the schema can be read.
        const QByteArray bytes = fileBytes(path);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("CREATE TABLE"));
        QVERIFY(!bytes.contains("scadenza"));

        Database database;
        database.open(path, toolPassword);
        QCOMPARE(column(database, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
                 QStringList{QStringLiteral("dati")});
        // name|type|not null|default|primary key, in declaration order.
        QStringList columns;
        Statement info = database.prepare("PRAGMA table_info(dati)");
        while (info.step())
            columns << QStringList{info.text(1), info.text(2), info.text(3),
                                   info.isNull(4) ? QStringLiteral("NULL") : info.text(4), info.text(5)}
                           .join(u'|');
        QCOMPARE(columns, (QStringList{
                              QStringLiteral("ID|INTEGER|0|NULL|1"),
                              QStringLiteral("scadenza|INTEGER|1|NULL|0"),
                              QStringLiteral("rip|INTEGER|1|0|0"),
                              QStringLiteral("info|TEXT|1|''|0"),
                              QStringLiteral("davi|INTEGER|0|NULL|0"),
                          }));
        QCOMPARE(column(database, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'dati' "
                                  "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                 (QStringList{QStringLiteral("dati_insoliti"), QStringLiteral("dati_prossima"),
                              QStringLiteral("dati_scadenza"), QStringLiteral("dati_scadenza_rip")}));
        QCOMPARE(column(database, "PRAGMA index_info(dati_scadenza)", 2), QStringList{QStringLiteral("scadenza")});
        QCOMPARE(column(database, "PRAGMA index_info(dati_scadenza_rip)", 2),
                 (QStringList{QStringLiteral("scadenza"), QStringLiteral("ID"), QStringLiteral("rip")}));
        QCOMPARE(column(database, "PRAGMA user_version"), QStringList{QStringLiteral("1")});
        QCOMPARE(column(database, "SELECT count(*) FROM dati"), QStringList{QStringLiteral("0")});
    }

    void create_columnsKeepTheirDefaultsAndConstraints() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.mdb"));
        QCOMPARE(runInProcess({QStringLiteral("create"), path}, {.programFolder = dir.path()}).code, 0);
        Database database;
        database.open(path, toolPassword);

        database.execute("INSERT INTO dati (scadenza) VALUES (37782)");
        QCOMPARE(database.lastInsertId(), qint64(1));
        QCOMPARE(column(database, "SELECT ID || '|' || scadenza || '|' || rip || '|' || quote(info) || '|' || "
                                  "quote(davi) FROM dati"),
                 QStringList{QStringLiteral("1|37782|0|''|NULL")});
        // No due day, no event.
        QVERIFY_THROWS_EXCEPTION(Error, database.execute("INSERT INTO dati (rip, info) VALUES (7, 'senza data')"));
        QVERIFY_THROWS_EXCEPTION(Error, database.execute("INSERT INTO dati (scadenza, info) VALUES (37782, NULL)"));
        QVERIFY_THROWS_EXCEPTION(Error, database.execute("INSERT INTO dati (scadenza, rip) VALUES (37782, NULL)"));

        // The ID of a deleted event is never handed out again.
        database.execute("INSERT INTO dati (scadenza) VALUES (37783)");
        QCOMPARE(database.lastInsertId(), qint64(2));
        database.execute("DELETE FROM dati WHERE ID = 2");
        database.execute("INSERT INTO dati (scadenza) VALUES (37784)");
        QCOMPARE(database.lastInsertId(), qint64(3));
        QCOMPARE(column(database, "SELECT ID FROM dati ORDER BY ID"),
                 (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    }

    void create_indexesServeTheProgramsQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("index");
        QTest::newRow("events of a day") << "SELECT * FROM dati WHERE scadenza = 37782"
                                         << "dati_scadenza";
        QTest::newRow("by due date") << "SELECT * FROM dati ORDER BY scadenza"
                                     << "dati_scadenza";
        QTest::newRow("due dates") << "SELECT DISTINCT scadenza FROM dati ORDER BY scadenza DESC"
                                   << "dati_scadenza";
        QTest::newRow("next repetition today") << "SELECT * FROM dati WHERE scadenza + rip = 37782"
                                               << "dati_prossima";
        QTest::newRow("expired") << "SELECT * FROM dati WHERE scadenza + rip < 37782"
                                 << "dati_prossima";
        QTest::newRow("by next repetition") << "SELECT * FROM dati ORDER BY scadenza + rip"
                                            << "dati_prossima";
    }

    void create_indexesServeTheProgramsQueries() {
        QFETCH(QString, query);
        QFETCH(QString, index);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.mdb"));
        QCOMPARE(runInProcess({QStringLiteral("create"), path}, {.programFolder = dir.path()}).code, 0);
        Database database;
        database.open(path, toolPassword);
        const QByteArray explain = "EXPLAIN QUERY PLAN " + query.toUtf8();
        const QString plan = column(database, explain.constData(), 3).join(u' ');
        QVERIFY2(plan.contains(index), qPrintable(plan));
    }

    void create_bookOpensWithTheSqlcipherCommand() {
        const QString sqlcipher = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (sqlcipher.isEmpty())
            QSKIP("no sqlcipher command");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.mdb"));
        QCOMPARE(runInProcess({QStringLiteral("create"), path}, {.programFolder = dir.path()}).code, 0);

        auto query = [&](const QString& password) {
            QProcess process;
            process.start(sqlcipher, {path});
            process.write(QStringLiteral("PRAGMA key = '%1';\n"
                                         "SELECT 'rows=' || count(*) FROM dati;\n"
                                         "PRAGMA user_version;\n")
                              .arg(password)
                              .toUtf8());
            process.closeWriteChannel();
            if (!process.waitForFinished(60000))
                return QStringLiteral("<no answer>");
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        };
        QCOMPARE(query(toolPassword), QStringLiteral("rows=0\n1"));
        QVERIFY(!query(QStringLiteral("altra")).contains(u"rows="));
    }

    void create_withoutPath_writesBesideProgram_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("folder") << "";
        QTest::newRow("folder with a separator") << "/";
    }

    void create_withoutPath_writesBesideProgram() {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        QTemporaryDir current;
        CurrentFolderGuard inCurrent(current.path());
        const ToolRun run = runInProcess({QStringLiteral("create")}, {.programFolder = dir.path() + suffix});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QString path = dir.path() + QStringLiteral("/db_vant.mdb");
        QVERIFY2(run.out.contains(path), qPrintable(run.out));
        QVERIFY2(!run.out.contains(u"//"), qPrintable(run.out));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("db_vant.mdb")});
        QVERIFY(entries(current.path()).isEmpty());
        QCOMPARE(fileMode(path), mode_t(0600));
        Database database;
        database.open(path, toolPassword);
        QCOMPARE(column(database, "SELECT count(*) FROM dati"), QStringList{QStringLiteral("0")});
    }

    void create_relativePath_isTakenFromTheCurrentFolder() {
        QTemporaryDir program;
        QTemporaryDir current;
        QVERIFY(QDir(current.path()).mkdir(QStringLiteral("libri")));
        CurrentFolderGuard inCurrent(current.path());
        const ToolRun run = runInProcess({QStringLiteral("create"), QStringLiteral("./libri/../libri/casa.mdb")},
                                         {.programFolder = program.path()});
        QCOMPARE(run.code, 0);
        const QString path = QDir(current.path()).filePath(QStringLiteral("libri/casa.mdb"));
        // The message names the file by its full path.
        QVERIFY2(run.out.contains(path), qPrintable(run.out));
        QCOMPARE(entries(current.path() + QStringLiteral("/libri")), QStringList{QStringLiteral("casa.mdb")});
        QVERIFY(entries(program.path()).isEmpty());
        Database database;
        database.open(path, toolPassword);
        QCOMPARE(column(database, "SELECT count(*) FROM dati"), QStringList{QStringLiteral("0")});
    }

    void create_existingFile_isRefusedAndLeftUntouched_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("explicitPath");
        for (const char* kind : {"text file", "empty file", "book with an event", "folder"}) {
            QTest::addRow("%s, path given", kind) << kind << true;
            QTest::addRow("%s, beside program", kind) << kind << false;
        }
    }

    void create_existingFile_isRefusedAndLeftUntouched() {
        QFETCH(QString, kind);
        QFETCH(bool, explicitPath);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
        if (kind == u"book with an event") {
            QCOMPARE(runInProcess({QStringLiteral("create"), path}, {.programFolder = dir.path()}).code, 0);
            EventStore store;
            store.open(path, toolPassword);
            store.add(Event{0, QDate(2027, 3, 5), 30, QStringLiteral("Pagare"), std::nullopt});
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db_vant.mdb")));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == u"text file")
                file.write("appunti che non vanno persi\n");
            file.close();
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const QByteArray before = fileBytes(path);
        const mode_t modeBefore = fileMode(path);
        QCOMPARE(before.isEmpty(), kind == u"empty file" || kind == u"folder");

        const QStringList arguments =
            explicitPath ? QStringList{QStringLiteral("create"), path} : QStringList{QStringLiteral("create")};
        const ToolRun run = runInProcess(arguments, {.programFolder = dir.path()});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(u"vant-db: "), qPrintable(run.err));
        QVERIFY2(run.err.contains(path), qPrintable(run.err));
        QVERIFY2(run.err.contains(u"esiste già"), qPrintable(run.err));
        QVERIFY(run.err.endsWith(u'\n'));
        QVERIFY(!run.err.contains(toolPassword));

        QCOMPARE(fileBytes(path), before);
        QCOMPARE(fileMode(path), modeBefore);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("db_vant.mdb")});
        if (kind == u"folder")
            QVERIFY(QFileInfo(path).isDir());
        if (kind == u"book with an event") {
            EventStore store;
            store.open(path, toolPassword);
            const std::vector<Event> due = store.dueOn(QDate(2027, 3, 5));
            QCOMPARE(due.size(), std::size_t(1));
            QCOMPARE(due[0].text, QStringLiteral("Pagare"));
            QCOMPARE(due[0].repeatDays, qint64(30));
        }
    }

    void create_missingFolder_failsWithoutMakingAnything() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("manca/nuovo.mdb"));
        const ToolRun run = runInProcess({QStringLiteral("create"), path}, {.programFolder = dir.path()});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(QStringLiteral("vant-db: Impossibile creare il file %1").arg(path)),
                 qPrintable(run.err));
        QVERIFY(!run.err.contains(toolPassword));
        QVERIFY(entries(dir.path()).isEmpty());
    }

    void usageError_printsUsageOnStandardError_data() {
        QTest::addColumn<QStringList>("arguments");
        // The help shown: the whole tool's, or the command's.
        QTest::addColumn<QString>("helpOf");
        // The line after the help, where the command's arguments could not be read.
        QTest::addColumn<QString>("fault");
        QTest::newRow("no arguments") << QStringList{} << ""
                                      << "";
        QTest::newRow("too many arguments") << QStringList{"create", "a.mdb", "b.mdb"} << "create"
                                            << "";
        QTest::newRow("help with more") << QStringList{"--help", "create"} << ""
                                        << "";
        QTest::newRow("short help with more") << QStringList{"-h", "create"} << ""
                                              << "";
        QTest::newRow("unknown option") << QStringList{"today", "--domani"} << "today"
                                        << "opzione sconosciuta: --domani.";
        QTest::newRow("unknown one-letter option") << QStringList{"check", "-x"} << "check"
                                                   << "opzione sconosciuta: -x.";
        QTest::newRow("a word after one dash") << QStringList{"check", "-db", "x.mdb"} << "check"
                                               << "opzione sconosciuta: -d.";
        QTest::newRow("another command's option") << QStringList{"create", "--days", "3"} << "create"
                                                  << "opzione sconosciuta: --days.";
        QTest::newRow("create, the path both ways") << QStringList{"create", "a.mdb", "--db", "b.mdb"} << "create"
                                                    << "";
        QTest::newRow("sync, an unknown word") << QStringList{"sync", "stato"} << "sync"
                                               << "";
        QTest::newRow("missing value") << QStringList{"today", "--days"} << "today"
                                       << "manca il valore dell'opzione --days.";
        QTest::newRow("missing value of a repeated option") << QStringList{"check", "--db", "a.mdb", "--db"} << "check"
                                                            << "manca il valore dell'opzione --db.";
        QTest::newRow("missing book") << QStringList{"backup", "copia.mdb", "--db"} << "backup"
                                      << "manca il valore dell'opzione --db.";
        QTest::newRow("value for a flag") << QStringList{"today", "--notify=sì"} << "today"
                                          << "l'opzione --notify non accetta valori.";
        QTest::newRow("option twice") << QStringList{"export", "--csv", "a.csv", "--csv", "b.csv"} << "export"
                                      << "l'opzione --csv è data più di una volta.";
        QTest::newRow("book twice") << QStringList{"passwd", "--db", "a.mdb", "--db", "a.mdb"} << "passwd"
                                    << "l'opzione --db è data più di una volta.";
        QTest::newRow("flag twice") << QStringList{"import-mdb", "--append", "a.mdb", "--append"} << "import-mdb"
                                    << "l'opzione --append è data più di una volta.";
    }

    void usageError_printsUsageOnStandardError() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, helpOf);
        QFETCH(QString, fault);
        QTemporaryDir program;
        QTemporaryDir current;
        CurrentFolderGuard inCurrent(current.path());
        const ToolRun run = runInProcess(arguments, {.programFolder = program.path()});
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err,
                 fault.isEmpty() ? usageText(helpOf) : usageText(helpOf) + QStringLiteral("vant-db: %1\n").arg(fault));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY(entries(program.path()).isEmpty());
        QVERIFY(entries(current.path()).isEmpty());
    }

    void help_printsUsageOnStandardOutput_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << "--help";
        QTest::newRow("short") << "-h";
    }

    void help_printsUsageOnStandardOutput() {
        QFETCH(QString, option);
        QTemporaryDir program;
        QTemporaryDir current;
        CurrentFolderGuard inCurrent(current.path());
        const ToolRun run = runInProcess({option}, {.programFolder = program.path()});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(u"Uso: vant-db create"), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"db_vant.mdb"), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"Crea un database vuoto"), qPrintable(run.out));
        QVERIFY(run.out.endsWith(u'\n'));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(entries(program.path()).isEmpty());
        QVERIFY(entries(current.path()).isEmpty());
    }

    void unknownCommand_saysTheWordInOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("a letter short") << QStringList{"tody"} << "«tody» (forse today?)";
        QTest::newRow("in capitals") << QStringList{"CREATE"} << "«CREATE» (forse create?)";
        QTest::newRow("two letters swapped") << QStringList{"lsit", "--db", "a.mdb"} << "«lsit» (forse list?)";
        QTest::newRow("a letter more") << QStringList{"imports-ics", "x.ics"} << "«imports-ics» (forse import-ics?)";
        QTest::newRow("nothing near") << QStringList{"drop", "a.mdb"} << "«drop»";
        QTest::newRow("empty") << QStringList{""} << "«»";
        QTest::newRow("an option first") << QStringList{"--db", "a.mdb", "today"} << "«--db»";
        QTest::newRow("a control character") << QStringList{"oggi\x1b[2J"} << "«oggi [2J»";
    }

    void unknownCommand_saysTheWordInOneLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        QTemporaryDir program;
        QTemporaryDir current;
        CurrentFolderGuard inCurrent(current.path());
        const ToolRun run = runInProcess(arguments, {.programFolder = program.path()});
        QCOMPARE(run.code, 2);
        QCOMPARE(
            run.err,
            QStringLiteral("vant-db: comando sconosciuto: %1. Per l'elenco dei comandi: vant-db --help\n").arg(said));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY(entries(program.path()).isEmpty());
        QVERIFY(entries(current.path()).isEmpty());
    }

    void help_afterAnyCommandOrSubcommand_printsThatCommandsHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("sync setup") << QStringList{"sync", "setup", "--help"};
        QTest::newRow("sync setup with its URL")
            << QStringList{"sync", "setup", "http://127.0.0.1:1/", "--user", "anna", "--help"};
        QTest::newRow("sync setup --off") << QStringList{"sync", "setup", "--off", "-h"};
        QTest::newRow("sync status") << QStringList{"sync", "status", "--help"};
        QTest::newRow("create with a path") << QStringList{"create", "x.mdb", "--help"};
        QTest::newRow("today with options") << QStringList{"today", "--days", "3", "-h"};
        QTest::newRow("export to a file") << QStringList{"export", "--csv", "x.csv", "--help"};
        QTest::newRow("add with its values") << QStringList{"add", "1/1/2099", "Bollo", "--help"};
        QTest::newRow("list") << QStringList{"list", "--expired", "--help"};
        QTest::newRow("delete") << QStringList{"delete", "--help", "3"};
        QTest::newRow("with an unknown option") << QStringList{"check", "--forza", "--help"};
    }

    void help_afterAnyCommandOrSubcommand_printsThatCommandsHelp() {
        QFETCH(QStringList, arguments);
        QTemporaryDir program;
        QTemporaryDir current;
        CurrentFolderGuard inCurrent(current.path());
        const ToolRun run = runInProcess(arguments, {.programFolder = program.path()});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, usageText(arguments.first()));
        QVERIFY(run.out.startsWith(QStringLiteral("Uso: vant-db %1").arg(arguments.first())));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(entries(program.path()).isEmpty());
        QVERIFY(entries(current.path()).isEmpty());
    }

    void help_afterTwoDashes_isAnArgument() {
        TestBook book;
        const ToolRun run = runInProcess({QStringLiteral("add"), QStringLiteral("--db"), book.path(),
                                          QStringLiteral("--"), QStringLiteral("1/1/2099"), QStringLiteral("--help")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(book.events().size(), size_t(1));
        QCOMPARE(book.events().front().info, QStringLiteral("--help"));
    }

    void help_everyCommandsHelp_endsWithANewline() {
        const QString all = usageText();
        QVERIFY(all.endsWith(u'\n'));
        QStringList names;
        static const QRegularExpression command(QStringLiteral("^Uso: vant-db ([a-z-]+)"),
                                                QRegularExpression::MultilineOption);
        for (QRegularExpressionMatchIterator found = command.globalMatch(all); found.hasNext();)
            names << found.next().captured(1);
        QCOMPARE(names, (QStringList{"create", "today", "add", "list", "delete", "autostart", "export", "import-mdb",
                                     "import-ics", "passwd", "check", "backup", "index", "sync"}));
        QString joined;
        for (const QString& name : std::as_const(names)) {
            const QString help = usageText(name);
            QVERIFY2(help.startsWith(QStringLiteral("Uso: vant-db %1").arg(name)), qPrintable(help));
            QVERIFY2(help.endsWith(u'\n'), qPrintable(name));
            QVERIFY2(!help.endsWith(QStringLiteral("\n\n")), qPrintable(name));
            joined += help;
        }
        // The tool's help is every command's, in turn.
        QCOMPARE(all, joined);
    }

    void create_withDb_writesThere_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("full path") << "{current}/libri/casa.mdb";
        QTest::newRow("relative path") << "./libri/../libri/casa.mdb";
    }

    void create_withDb_writesThere() {
        QFETCH(QString, path);
        QTemporaryDir program;
        QTemporaryDir current;
        QVERIFY(QDir(current.path()).mkdir(QStringLiteral("libri")));
        CurrentFolderGuard inCurrent(current.path());
        path.replace(QStringLiteral("{current}"), current.path());
        const ToolRun run =
            runInProcess({QStringLiteral("create"), QStringLiteral("--db"), path}, {.programFolder = program.path()});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QString made = QDir(current.path()).filePath(QStringLiteral("libri/casa.mdb"));
        QCOMPARE(run.out, QStringLiteral("Creato il database vuoto %1\n").arg(made));
        QCOMPARE(entries(current.path() + QStringLiteral("/libri")), QStringList{QStringLiteral("casa.mdb")});
        QVERIFY(entries(program.path()).isEmpty());
        QCOMPARE(fileMode(made), mode_t(0600));
        Database database;
        database.open(made, toolPassword);
        QCOMPARE(column(database, "SELECT count(*) FROM dati"), QStringList{QStringLiteral("0")});
        // Never over a book that is there.
        const QByteArray before = fileBytes(made);
        const ToolRun again =
            runInProcess({QStringLiteral("create"), QStringLiteral("--db"), path}, {.programFolder = program.path()});
        QCOMPARE(again.code, 1);
        QCOMPARE(fileBytes(made), before);
    }

    void backup_intoAFolder_takesADatedNameAndNeverOverwrites() {
        TestBook book;
        book.add(QDate(2027, 3, 10), 7, QStringLiteral("Riunione"));
        QTemporaryDir copies;
        // A name of that day taken by something else, which stays as it is.
        const QString taken = copies.filePath(QStringLiteral("db_vant-2027-03-05-2.mdb"));
        QVERIFY(writeFile(taken, "non toccare"));
        QStringList made;
        for (const QString& name :
             {QStringLiteral("db_vant-2027-03-05.mdb"), QStringLiteral("db_vant-2027-03-05-3.mdb"),
              QStringLiteral("db_vant-2027-03-05-4.mdb")}) {
            const ToolRun run = runInProcess(
                {QStringLiteral("backup"), QStringLiteral("--db"), book.path(), copies.path() + QStringLiteral("/")},
                {.today = QDate(2027, 3, 5)});
            QVERIFY2(run.code == 0, qPrintable(run.err));
            const QString copy = copies.filePath(name);
            QCOMPARE(run.out, QStringLiteral("Copiato il database %1 in %2\n").arg(book.path(), copy));
            QCOMPARE(storedRows(copy), storedRows(book.path()));
            QCOMPARE(fileMode(copy), mode_t(0600));
            made << name;
        }
        QCOMPARE(fileBytes(taken), QByteArray("non toccare"));
        QStringList all = made;
        all << QStringLiteral("db_vant-2027-03-05-2.mdb");
        all.sort();
        QCOMPARE(entries(copies.path()), all);
        // A file named as the destination is still refused.
        const ToolRun refused = runInProcess({QStringLiteral("backup"), QStringLiteral("--db"), book.path(), taken});
        QCOMPARE(refused.code, 1);
        QCOMPARE(fileBytes(taken), QByteArray("non toccare"));
    }

    void book_opensOnlyWithItsPassword_data() {
        QTest::addColumn<QString>("wrong");
        QTest::newRow("another") << "seconda";
        QTest::newRow("empty") << "";
        QTest::newRow("the default") << defaultPassword;
        QTest::newRow("one letter short") << toolPassword.chopped(1);
        QTest::newRow("in capitals") << toolPassword.toUpper();
    }

    void book_opensOnlyWithItsPassword() {
        QFETCH(QString, wrong);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.mdb"));
        QCOMPARE(runInProcess({QStringLiteral("create"), path}, {.programFolder = dir.path()}).code, 0);
        const QByteArray before = fileBytes(path);

        EventStore refused;
        try {
            refused.open(path, wrong);
            QFAIL("a wrong password opened the book");
        } catch (const Error& error) {
            QVERIFY2(!error.description().contains(toolPassword), qPrintable(error.description()));
            if (!wrong.isEmpty())
                QVERIFY2(!error.description().contains(wrong), qPrintable(error.description()));
        }
        QVERIFY(!refused.isOpen());
        QCOMPARE(fileBytes(path), before);

        EventStore store;
        store.open(path, toolPassword);
        QVERIFY(store.isOpen());
        QCOMPARE(store.all()->size(), qint64(0));
    }

    void book_servesTheEventStore() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.mdb"));
        QCOMPARE(runInProcess({QStringLiteral("create"), path}, {.programFolder = dir.path()}).code, 0);
        {
            EventStore store;
            store.open(path, toolPassword);
            QVERIFY(store.dueDates().empty());
            QVERIFY(store.dueOn(QDate(2003, 6, 10)).empty());
            QVERIFY(store.rollForward(QDate(2003, 6, 10)).empty());
            QCOMPARE(store.expired(QDate(2003, 6, 10))->size(), qint64(0));

            const qint64 first = store.add(Event{0, QDate(2003, 6, 10), 0, QStringLiteral("Bolletta"), std::nullopt});
            const qint64 second = store.add(Event{0, QDate(2003, 6, 3), 7, QStringLiteral("L'affitto"), std::nullopt});
            QVERIFY(first > 0);
            QVERIFY(second > first);
            QCOMPARE(store.dueDates(), (std::vector<QDate>{QDate(2003, 6, 10), QDate(2003, 6, 3)}));
            QVERIFY(updateLoaded(store, second,
                                 Event{0, QDate(2003, 6, 4), 7, QStringLiteral("L'affitto di giugno"), std::nullopt}));
            QVERIFY(removeLoaded(store, first));
        }
        EventStore reopened;
        reopened.open(path, toolPassword);
        const std::vector<Event> stored = reopened.all()->read(0, 10);
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0].due, QDate(2003, 6, 4));
        QCOMPARE(stored[0].repeatDays, qint64(7));
        QCOMPARE(stored[0].text, QStringLiteral("L'affitto di giugno"));
        QCOMPARE(stored[0].lastMoved, std::nullopt);
    }

    void book_fromTheBinary_startsTheProgramWithThePasswordSetting() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
        const QString password = QStringLiteral("dal-processo");
        const ToolRun run = runBinary({QStringLiteral("create"), path}, toolEnvironment(password), dir.path());
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 0);
        {
            EventStore store;
            store.open(path, password);
            store.add(Event{0, QDate(2003, 6, 10), 0, QStringLiteral("Rinnovo patente"), std::nullopt});
        }

        EnvironmentGuard restore("VANT_DB_PASSWORD");
        qputenv("VANT_DB_PASSWORD", password.toUtf8());
        EventStore store;
        FixedClock clock(QDate(2003, 6, 10));
        RecordingMessageBoxes messages;
        CapturingPrinter printer;
        const std::unique_ptr<MainWindow> window =
            startProgram(store, {bookPathIn(dir.path()), *environmentPassword()}, clock, messages, printer);
        QVERIFY2(window, qPrintable(messages.shown.value(0).text));
        QCoreApplication::processEvents();
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Vant - Gestione Scadenze"));
        auto* title = window->findChild<QLabel*>(QStringLiteral("lblint"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Lista Eventi Odierni - 10 giugno 2003"));
        auto* list = window->findChild<QTableView*>(QStringLiteral("lsteve"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Rinnovo patente"));
    }

    void book_withAnotherPassword_stopsTheStartUp() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
        QCOMPARE(runInProcess({QStringLiteral("create"), path},
                              {.programFolder = dir.path(), .password = QStringLiteral("prima")})
                     .code,
                 0);
        const QByteArray before = fileBytes(path);
        EventStore store;
        FixedClock clock(QDate(2003, 6, 10));
        RecordingMessageBoxes messages;
        CapturingPrinter printer;
        const std::unique_ptr<MainWindow> window =
            startProgram(store, {path, QStringLiteral("seconda")}, clock, messages, printer);
        QVERIFY(!window);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].title.startsWith(u"Vant - "));
        QVERIFY(!messages.shown[0].text.contains(u"prima"));
        QVERIFY(!messages.shown[0].text.contains(u"seconda"));
        QCOMPARE(fileBytes(path), before);
    }

    void binary_create_usesThePasswordSetting_data() {
        QTest::addColumn<std::optional<QString>>("setting");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("other");
        QTest::newRow("set") << std::optional<QString>(QStringLiteral("dal-processo")) << "dal-processo"
                             << defaultPassword;
        QTest::newRow("empty") << std::optional<QString>(QString()) << defaultPassword << "dal-processo";
        QTest::newRow("unset") << std::optional<QString>() << defaultPassword << "dal-processo";
    }

    void binary_create_usesThePasswordSetting() {
        QFETCH(std::optional<QString>, setting);
        QFETCH(QString, expected);
        QFETCH(QString, other);
        // A copy of the tool in a folder of its own, so that its default file lands there.
        QTemporaryDir program;
        QTemporaryDir current;
        const QString tool = program.filePath(QStringLiteral("vant-db"));
        QVERIFY(QFile::copy(toolBinaryPath, tool));
        QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString path = program.filePath(QStringLiteral("db_vant.mdb"));

        const ToolRun made = runBinary({QStringLiteral("create")}, toolEnvironment(setting), current.path(), tool);
        QVERIFY2(made.finished, qPrintable(made.err));
        QCOMPARE(made.code, 0);
        QVERIFY2(made.out.startsWith(u"Creato il database vuoto "), qPrintable(made.out));
        QVERIFY2(made.out.contains(path), qPrintable(made.out));
        QVERIFY2(made.err.isEmpty(), qPrintable(made.err));
        QVERIFY(!made.out.contains(expected));
        QCOMPARE(entries(program.path()), (QStringList{QStringLiteral("db_vant.mdb"), QStringLiteral("vant-db")}));
        QVERIFY(entries(current.path()).isEmpty());
        QCOMPARE(fileMode(path), mode_t(0600));

        EventStore refused;
        QVERIFY_THROWS_EXCEPTION(Error, refused.open(path, other));
        EventStore store;
        store.open(path, expected);
        QCOMPARE(store.all()->size(), qint64(0));
        store.close();

        // A second run, by default path and by explicit path, leaves the book as it is.
        const QByteArray before = fileBytes(path);
        for (const QStringList& arguments : {QStringList{QStringLiteral("create")}, QStringList{"create", path}}) {
            const ToolRun again = runBinary(arguments, toolEnvironment(setting), current.path(), tool);
            QVERIFY2(again.finished, qPrintable(again.err));
            QCOMPARE(again.code, 1);
            QVERIFY2(again.out.isEmpty(), qPrintable(again.out));
            QVERIFY2(again.err.startsWith(u"vant-db: "), qPrintable(again.err));
            QVERIFY2(again.err.contains(u"esiste già"), qPrintable(again.err));
            QVERIFY2(again.err.contains(path), qPrintable(again.err));
            QVERIFY(!again.err.contains(expected));
            QCOMPARE(fileBytes(path), before);
            QCOMPARE(fileMode(path), mode_t(0600));
        }
    }

    void binary_usage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("onStandardOutput");
        QTest::addColumn<QString>("helpOf");
        // The line after the help, where the arguments could not be read.
        QTest::addColumn<QString>("fault");
        QTest::newRow("no arguments") << QStringList{} << 2 << false << ""
                                      << "";
        QTest::newRow("unknown command") << QStringList{"drop"} << 2 << false << "-"
                                         << "vant-db: comando sconosciuto: «drop». Per l'elenco dei comandi: "
                                            "vant-db --help\n";
        QTest::newRow("too many arguments") << QStringList{"create", "a.mdb", "b.mdb"} << 2 << false << "create"
                                            << "";
        QTest::newRow("unknown option") << QStringList{"check", "--force"} << 2 << false << "check"
                                        << "vant-db: opzione sconosciuta: --force.\n";
        QTest::newRow("option twice") << QStringList{"today", "--notify", "--notify"} << 2 << false << "today"
                                      << "vant-db: l'opzione --notify è data più di una volta.\n";
        QTest::newRow("help") << QStringList{"--help"} << 0 << true << ""
                              << "";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << true << ""
                                    << "";
        QTest::newRow("command help") << QStringList{"create", "--help"} << 0 << true << "create"
                                      << "";
    }

    void binary_usage() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(bool, onStandardOutput);
        QFETCH(QString, helpOf);
        QFETCH(QString, fault);
        QTemporaryDir current;
        const ToolRun run = runBinary(arguments, toolEnvironment(QStringLiteral("dal-processo")), current.path());
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, code);
        // "-" for no help at all.
        const QString usage = helpOf == u"-" ? fault : usageText(helpOf) + fault;
        QCOMPARE(onStandardOutput ? run.out : run.err, usage);
        QVERIFY((onStandardOutput ? run.err : run.out).isEmpty());
        QVERIFY(entries(current.path()).isEmpty());
    }
};

QTEST_MAIN(TestVantDb)
#include "test_vant_db.moc"
