#include "store/connection.h"
#include "store/db_error.h"
#include "tools/vant-db/vant_db_command.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using vant::Connection;
using vant::Recordset;

namespace {

const QString password = QStringLiteral("parola-del-tool");

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run runTool(const QStringList& arguments, const QString& programFolder, const QString& toolPassword = password) {
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = vant::runVantDb(arguments, programFolder, toolPassword, out, err);
    out.flush();
    err.flush();
    return run;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QStringList texts(Recordset rows, const QString& column) {
    QStringList values;
    for (; !rows.eof(); rows.moveNext())
        values << rows.field(column).toString();
    return values;
}

} // namespace

class TestVantDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createAtPath();
    void createBesideProgram();
    void existingFileRefused_data();
    void existingFileRefused();
    void badUsage_data();
    void badUsage();
    void help();
    void otherPasswordRefused();
    void realBinary();
};

void TestVantDb::createAtPath() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nuovo.mdb"));
    const Run run = runTool({QStringLiteral("create"), path}, dir.filePath(QStringLiteral("programma")));
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(path), qPrintable(run.out));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // Nothing left beside the file, such as a journal.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("nuovo.mdb")});

    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));

    Connection connection;
    connection.open(path, password);
    QCOMPARE(texts(connection.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type ='table' AND name "
                                                     "NOT LIKE 'sqlite_%'")),
                   QStringLiteral("name")),
             QStringList{QStringLiteral("dati")});
    QCOMPARE(texts(connection.execute(QStringLiteral("PRAGMA table_info(dati)")), QStringLiteral("name")),
             (QStringList{"ID", "scadenza", "rip", "info", "davi"}));
    QCOMPARE(texts(connection.execute(
                       QStringLiteral("SELECT name FROM sqlite_master WHERE type ='index' AND tbl_name ='dati' "
                                      "ORDER BY name")),
                   QStringLiteral("name")),
             (QStringList{"dati_prossima", "dati_scadenza"}));
    // The queries the program runs on next due days must find their index.
    const QStringList plan =
        texts(connection.execute(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM dati WHERE scadenza+rip < 37782")),
              QStringLiteral("detail"));
    QVERIFY2(plan.join(u' ').contains(u"dati_prossima"), qPrintable(plan.join(u' ')));
    Recordset version = connection.execute(QStringLiteral("PRAGMA user_version"));
    QCOMPARE(version.field(QStringLiteral("user_version")).toInt(), 1);
    QVERIFY(connection.execute(QStringLiteral("SELECT * FROM dati")).eof());
}

void TestVantDb::createBesideProgram() {
    QTemporaryDir dir;
    const Run run = runTool({QStringLiteral("create")}, dir.path());
    QCOMPARE(run.code, 0);
    const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
    QVERIFY2(run.out.contains(path), qPrintable(run.out));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("db_vant.mdb")});
    Connection connection;
    connection.open(path, password);
    QVERIFY(connection.execute(QStringLiteral("SELECT * FROM dati")).eof());
}

void TestVantDb::existingFileRefused_data() {
    QTest::addColumn<bool>("database");
    QTest::newRow("text file") << false;
    QTest::newRow("database with an event") << true;
}

void TestVantDb::existingFileRefused() {
    QFETCH(bool, database);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
    if (database) {
        QCOMPARE(runTool({QStringLiteral("create"), path}, dir.path()).code, 0);
        Connection connection;
        connection.open(path, password);
        connection.execute(QStringLiteral("INSERT INTO dati (scadenza,rip,info) VALUES (#03/05/2027#,30,'Pagare')"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("appunti che non vanno persi\n");
    }
    const QByteArray before = fileBytes(path);
    QVERIFY(!before.isEmpty());

    for (const QStringList& arguments : {QStringList{QStringLiteral("create"), path}, QStringList{"create"}}) {
        const Run run = runTool(arguments, dir.path());
        QVERIFY(run.code != 0);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!run.err.contains(password));
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("db_vant.mdb")});
    }
}

void TestVantDb::badUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"drop"};
    QTest::newRow("too many arguments") << QStringList{"create", "a.mdb", "b.mdb"};
    QTest::newRow("help with more") << QStringList{"--help", "create"};
}

void TestVantDb::badUsage() {
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString usage = runTool({QStringLiteral("--help")}, dir.path()).out;
    const Run run = runTool(arguments, dir.path());
    QCOMPARE(run.code, 2);
    QCOMPARE(run.err, usage);
    QVERIFY(run.out.isEmpty());
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestVantDb::help() {
    QTemporaryDir dir;
    const Run run = runTool({QStringLiteral("--help")}, dir.path());
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.contains(u"create"));
    QVERIFY(run.err.isEmpty());
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestVantDb::otherPasswordRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.mdb"));
    QCOMPARE(runTool({QStringLiteral("create"), path}, dir.path(), QStringLiteral("prima")).code, 0);
    Connection connection;
    QVERIFY_THROWS_EXCEPTION(vant::DbError, connection.open(path, QStringLiteral("seconda")));
    connection.open(path, QStringLiteral("prima"));
    QVERIFY(connection.isOpen());
}

void TestVantDb::realBinary() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.mdb"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANT_DB_PASSWORD"), QStringLiteral("dal-processo"));

    auto runBinary = [&](int& exitCode) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANT_BINARY_DIR "/vant-db"), {QStringLiteral("create"), path});
        QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        exitCode = process.exitCode();
    };

    int exitCode = -1;
    runBinary(exitCode);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(exitCode, 0);
    QVERIFY(QFileInfo::exists(path));
    Connection connection;
    connection.open(path, QStringLiteral("dal-processo"));
    connection.close();

    const QByteArray before = fileBytes(path);
    runBinary(exitCode);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(exitCode != 0);
    QCOMPARE(fileBytes(path), before);
}

QTEST_GUILESS_MAIN(TestVantDb)
#include "test_vant_db.moc"
