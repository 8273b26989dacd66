#include "store/connection.h"
#include "store/database_file.h"
#include "store/day_number.h"
#include "store/db_error.h"
#include "store/jet_dialect.h"
#include "store/recordset.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sqlcipher/sqlite3.h>
#include <thread>

using vant::Connection;
using vant::DbError;
using vant::Recordset;
using vant::test::StoredEvent;
using vant::test::TestDatabase;

namespace {

// Computed apart from the code under test.
qint64 dayOf(int year, int month, int day) {
    return QDate(1899, 12, 30).daysTo(QDate(year, month, day));
}
QString dayText(int year, int month, int day) {
    return QString::number(dayOf(year, month, day));
}

// Every value of one column, in the order the rows came.
QList<qint64> column(Recordset rows, const QString& name) {
    QList<qint64> values;
    for (; !rows.eof(); rows.moveNext())
        values << rows.field(name).toLongLong();
    return values;
}

struct Seed {
    QDate scadenza;
    qint64 rip;
    const char* info;
};

// IDs 1 to 7; 1 and 2 share a day, 4 and 7 fall due again on other days.
const Seed seeds[] = {
    {QDate(2003, 6, 10), 0, "oggi"},    {QDate(2003, 6, 10), 0, "oggi bis"}, {QDate(2003, 3, 15), 0, "marzo"},
    {QDate(2003, 6, 1), 9, "prossima"}, {QDate(2000, 1, 1), 0, "duemila"},   {QDate(2003, 12, 5), 0, "dicembre"},
    {QDate(2003, 5, 20), 10, "sette"},
};

void seed(Connection& connection) {
    for (const Seed& s : seeds)
        connection.execute(QStringLiteral("INSERT INTO dati (scadenza, rip, info) VALUES (?, ?, ?)"),
                           {vant::toDayNumber(s.scadenza), s.rip, QString::fromUtf8(s.info)});
}

std::vector<StoredEvent> seededEvents() {
    std::vector<StoredEvent> events;
    qint64 id = 0;
    for (const Seed& s : seeds)
        events.push_back({++id, s.scadenza, s.rip, QString::fromUtf8(s.info), std::nullopt});
    return events;
}

bool sameEvents(const std::vector<StoredEvent>& a, const std::vector<StoredEvent>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].scadenza != b[i].scadenza || a[i].rip != b[i].rip || a[i].info != b[i].info ||
            a[i].davi != b[i].davi)
            return false;
    return true;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Holds an exclusive lock on a database with a raw connection, as another program would.
class RawLock {
public:
    RawLock(const QString& path, const QString& password) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        const QByteArray key = password.toUtf8();
        sqlite3_key(db_, key.constData(), static_cast<int>(key.size()));
        held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE; INSERT INTO dati (scadenza) VALUES (1);", nullptr, nullptr,
                             nullptr) == SQLITE_OK;
    }
    ~RawLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    RawLock(const RawLock&) = delete;
    RawLock& operator=(const RawLock&) = delete;
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void translate_data();
    void translate();
    void malformedLiteral_data();
    void malformedLiteral();

    void dayNumbers_data();
    void dayNumbers();
    void dayNumberRoundTrip();
    void screenAndStatementDates();
    void parseScreenDate_data();
    void parseScreenDate();

    void catalogueQueries_data();
    void catalogueQueries();
    void catalogueChanges();

    void boundText_data();
    void boundText();
    void secondStatementRefused_data();
    void secondStatementRefused();

    void recordsetFields();
    void emptyResult();

    void openFailure_data();
    void openFailure();
    void briefLockIsWaitedFor();

    void transaction_data();
    void transaction();

    void databasePath_data();
    void databasePath();
    void databasePassword();
};

void TestStore::translate_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    const QString june10 = dayText(2003, 6, 10);
    const QString march5 = dayText(2027, 3, 5);
    auto same = [](const char* name, const char* statement) {
        QTest::newRow(name) << QString::fromUtf8(statement) << QString::fromUtf8(statement);
    };

    same("distinct days", "SELECT DISTINCT scadenza FROM dati ORDER BY scadenza DESC;");
    same("all ascending", "SELECT * FROM dati ORDER BY scadenza ASC;");
    QTest::newRow("one day") << "SELECT * FROM dati WHERE scadenza =#03/15/2003#"
                             << "SELECT * FROM dati WHERE scadenza =" + dayText(2003, 3, 15);
    QTest::newRow("due or due again") << "SELECT * FROM dati WHERE scadenza =#06/10/2003# OR scadenza+rip =#06/10/2003#"
                                      << "SELECT * FROM dati WHERE scadenza =" + june10 + " OR scadenza+rip =" + june10;
    QTest::newRow("notice") << "UPDATE dati SET scadenza =#06/10/2003#, davi =#06/10/2003# WHERE ID =7"
                            << "UPDATE dati SET scadenza =" + june10 + ", davi =" + june10 + " WHERE ID =7";
    QTest::newRow("overdue repeats") << "SELECT * FROM dati WHERE scadenza+rip < #06/10/2003#"
                                     << "SELECT * FROM dati WHERE scadenza+rip < " + june10;
    same("all descending", "SELECT * FROM dati ORDER BY scadenza DESC;");
    QTest::newRow("past ascending") << "SELECT * FROM dati WHERE scadenza < #06/10/2003# ORDER BY scadenza ASC;"
                                    << "SELECT * FROM dati WHERE scadenza < " + june10 + " ORDER BY scadenza ASC;";
    QTest::newRow("insert") << "INSERT INTO dati (scadenza,rip,info) VALUES (#03/05/2027#,30,'Pagare')"
                            << "INSERT INTO dati (scadenza,rip,info) VALUES (" + march5 + ",30,'Pagare')";
    QTest::newRow("update") << "UPDATE dati SET scadenza =#03/05/2027#, rip =30,info ='x' WHERE ID =3"
                            << "UPDATE dati SET scadenza =" + march5 + ", rip =30,info ='x' WHERE ID =3";
    same("delete", "DELETE FROM dati WHERE ID =3");

    same("literal inside text", "SELECT * FROM dati WHERE info ='nota #06/10/2003#'");
    same("doubled quote inside text", "SELECT * FROM dati WHERE info ='l''#01/02/2003#'");
    QTest::newRow("literal after a doubled quote") << "SELECT * FROM dati WHERE info ='l''x' AND scadenza =#06/10/2003#"
                                                   << "SELECT * FROM dati WHERE info ='l''x' AND scadenza =" + june10;
    QTest::newRow("month first") << "#12/05/2003#" << QStringLiteral("37960");
    QTest::newRow("fixed point 2003") << "#06/10/2003#" << QStringLiteral("37782");
    QTest::newRow("fixed point 2000") << "#01/01/2000#" << QStringLiteral("36526");
    QTest::newRow("single digits") << "#6/1/2003#" << dayText(2003, 6, 1);
    QTest::newRow("before day zero") << "#01/01/1800#" << dayText(1800, 1, 1);
}

void TestStore::translate() {
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    QCOMPARE(vant::translateJetDates(statement), expected);
}

void TestStore::malformedLiteral_data() {
    QTest::addColumn<QString>("statement");
    QTest::newRow("month 13") << "SELECT * FROM dati WHERE scadenza =#13/01/2003#";
    QTest::newRow("30 February") << "SELECT * FROM dati WHERE scadenza =#02/30/2003#";
    QTest::newRow("no closing mark") << "SELECT * FROM dati WHERE scadenza =#06/10/2003";
    QTest::newRow("not a date") << "SELECT * FROM dati WHERE scadenza =#abc#";
    QTest::newRow("year 99") << "SELECT * FROM dati WHERE scadenza =#12/31/0099#";
}

void TestStore::malformedLiteral() {
    QFETCH(QString, statement);
    try {
        vant::translateJetDates(statement);
        QFAIL("the literal was accepted");
    } catch (const DbError& error) {
        QCOMPARE(error.number(), vant::error_number::syntax);
    }
}

void TestStore::dayNumbers_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("day");
    QTest::newRow("day zero") << QDate(1899, 12, 30) << qint64(0);
    QTest::newRow("day before zero") << QDate(1899, 12, 29) << qint64(-1);
    QTest::newRow("1 Jan 2000") << QDate(2000, 1, 1) << qint64(36526);
    QTest::newRow("10 Jun 2003") << QDate(2003, 6, 10) << qint64(37782);
    QTest::newRow("5 Dec 2003") << QDate(2003, 12, 5) << qint64(37960);
}

void TestStore::dayNumbers() {
    QFETCH(QDate, date);
    QFETCH(qint64, day);
    QCOMPARE(vant::toDayNumber(date), day);
    QCOMPARE(vant::fromDayNumber(day), date);
}

void TestStore::dayNumberRoundTrip() {
    for (QDate date(vant::minimumYear, 1, 1); date.year() <= vant::maximumYear; date = date.addDays(97)) {
        const qint64 day = vant::toDayNumber(date);
        QCOMPARE(vant::fromDayNumber(day), date);
    }
    QCOMPARE(vant::fromDayNumber(vant::toDayNumber(QDate(9999, 12, 31))), QDate(9999, 12, 31));
    QCOMPARE(vant::fromDayNumber(vant::toDayNumber(QDate(100, 1, 1))), QDate(100, 1, 1));
}

void TestStore::screenAndStatementDates() {
    const QDate december5(2003, 12, 5);
    QCOMPARE(vant::screenDate(december5), QStringLiteral("05/12/2003"));
    QCOMPARE(vant::statementDate(december5), QStringLiteral("12/05/2003"));
    // What the program writes into a statement must come back as the same day.
    QCOMPARE(vant::translateJetDates('#' + vant::statementDate(december5) + '#'), dayText(2003, 12, 5));
    QCOMPARE(vant::parseScreenDate(vant::screenDate(december5)), std::optional<QDate>(december5));
}

void TestStore::parseScreenDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("day first") << "05/12/2003" << QDate(2003, 12, 5);
    QTest::newRow("31 February") << "31/02/2003" << QDate();
    QTest::newRow("month 13") << "05/13/2003" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestStore::parseScreenDate() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<QDate> parsed = vant::parseScreenDate(text);
    if (expected.isValid())
        QCOMPARE(parsed, std::optional<QDate>(expected));
    else
        QVERIFY(!parsed.has_value());
}

// Run on the seven seeded rows plus the inserted one (ID 8, 5 Mar 2027).
void TestStore::catalogueQueries_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("anyOrder");
    QTest::addColumn<QList<qint64>>("expected");

    const QList<qint64> ascending = {dayOf(2000, 1, 1),  dayOf(2003, 3, 15), dayOf(2003, 5, 20), dayOf(2003, 6, 1),
                                     dayOf(2003, 6, 10), dayOf(2003, 6, 10), dayOf(2003, 12, 5), dayOf(2027, 3, 5)};
    QList<qint64> descending(ascending.rbegin(), ascending.rend());
    QList<qint64> distinct = descending;
    distinct.removeAt(distinct.indexOf(dayOf(2003, 6, 10)));

    QTest::newRow("distinct days") << "SELECT DISTINCT scadenza FROM dati ORDER BY scadenza DESC;"
                                   << "scadenza" << false << distinct;
    QTest::newRow("all ascending") << "SELECT * FROM dati ORDER BY scadenza ASC;"
                                   << "scadenza" << false << ascending;
    QTest::newRow("all descending") << "SELECT * FROM dati ORDER BY scadenza DESC;"
                                    << "scadenza" << false << descending;
    QTest::newRow("one day") << "SELECT * FROM dati WHERE scadenza =#03/15/2003#"
                             << "ID" << true << QList<qint64>{3};
    QTest::newRow("due or due again") << "SELECT * FROM dati WHERE scadenza =#06/10/2003# OR scadenza+rip =#06/10/2003#"
                                      << "ID" << true << QList<qint64>{1, 2, 4};
    QTest::newRow("overdue repeats") << "SELECT * FROM dati WHERE scadenza+rip < #06/10/2003#"
                                     << "ID" << true << QList<qint64>{3, 5, 7};
    QTest::newRow("past ascending") << "SELECT * FROM dati WHERE scadenza < #06/10/2003# ORDER BY scadenza ASC;"
                                    << "ID" << false << QList<qint64>{5, 3, 7, 4};
}

void TestStore::catalogueQueries() {
    QFETCH(QString, statement);
    QFETCH(QString, field);
    QFETCH(bool, anyOrder);
    QFETCH(QList<qint64>, expected);

    TestDatabase db;
    Connection connection;
    connection.open(db.path(), TestDatabase::password);
    seed(connection);
    connection.execute(QStringLiteral("INSERT INTO dati (scadenza,rip,info) VALUES (#03/05/2027#,30,'Pagare')"));

    QList<qint64> actual = column(connection.execute(statement), field);
    if (anyOrder)
        std::sort(actual.begin(), actual.end());
    QCOMPARE(actual, expected);
}

void TestStore::catalogueChanges() {
    TestDatabase db;
    Connection connection;
    connection.open(db.path(), TestDatabase::password);
    seed(connection);
    std::vector<StoredEvent> expected = seededEvents();

    const Recordset inserted =
        connection.execute(QStringLiteral("INSERT INTO dati (scadenza,rip,info) VALUES (#03/05/2027#,30,'Pagare')"));
    QVERIFY(inserted.eof());
    expected.push_back({8, QDate(2027, 3, 5), 30, QStringLiteral("Pagare"), std::nullopt});
    QVERIFY(sameEvents(db.events(), expected));

    connection.execute(QStringLiteral("UPDATE dati SET scadenza =#06/10/2003#, davi =#06/10/2003# WHERE ID =7"));
    expected[6].scadenza = QDate(2003, 6, 10);
    expected[6].davi = QDate(2003, 6, 10);
    QVERIFY(sameEvents(db.events(), expected));

    connection.execute(QStringLiteral("UPDATE dati SET scadenza =#03/05/2027#, rip =30,info ='x' WHERE ID =3"));
    expected[2].scadenza = QDate(2027, 3, 5);
    expected[2].rip = 30;
    expected[2].info = QStringLiteral("x");
    QVERIFY(sameEvents(db.events(), expected));

    connection.execute(QStringLiteral("DELETE FROM dati WHERE ID =3"));
    expected.erase(expected.begin() + 2);
    QVERIFY(sameEvents(db.events(), expected));
}

void TestStore::boundText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << QStringLiteral("Pagare l'affitto");
    QTest::newRow("injection") << QStringLiteral("'); DELETE FROM dati; --");
    QTest::newRow("newline") << QStringLiteral("prima riga\nseconda riga");
    QTest::newRow("emoji") << QString::fromUtf8("Compleanno \xF0\x9F\x8E\x82 di Anna");
    QTest::newRow("date literal") << QStringLiteral("#06/10/2003#");
    QTest::newRow("100000 characters") << QString(100000, u'è');
}

void TestStore::boundText() {
    QFETCH(QString, text);
    TestDatabase db;
    Connection connection;
    connection.open(db.path(), TestDatabase::password);
    seed(connection);
    std::vector<StoredEvent> expected = seededEvents();

    connection.execute(QStringLiteral("INSERT INTO dati (scadenza, rip, info) VALUES (?, ?, ?)"),
                       {vant::toDayNumber(QDate(2003, 6, 10)), 0, text});
    expected.push_back({8, QDate(2003, 6, 10), 0, text, std::nullopt});
    QVERIFY(sameEvents(db.events(), expected));

    connection.execute(QStringLiteral("UPDATE dati SET info =? WHERE ID =?"), {text, 2});
    expected[1].info = text;
    QVERIFY(sameEvents(db.events(), expected));

    const QList<qint64> found =
        column(connection.execute(QStringLiteral("SELECT ID FROM dati WHERE info =? ORDER BY ID"), {text}), "ID");
    QCOMPARE(found, (QList<qint64>{2, 8}));
}

void TestStore::secondStatementRefused_data() {
    QTest::addColumn<QString>("statement");
    QTest::newRow("after an update") << "UPDATE dati SET info ='a' WHERE ID =1; DELETE FROM dati";
    QTest::newRow("after a query") << "SELECT * FROM dati; DELETE FROM dati;";
    QTest::newRow("after an insert") << "INSERT INTO dati (scadenza) VALUES (1);UPDATE dati SET rip =5";
}

void TestStore::secondStatementRefused() {
    QFETCH(QString, statement);
    TestDatabase db;
    Connection connection;
    connection.open(db.path(), TestDatabase::password);
    seed(connection);

    QVERIFY_THROWS_EXCEPTION(DbError, connection.execute(statement));
    QVERIFY(sameEvents(db.events(), seededEvents()));
    // A semicolon inside a text is no second statement.
    connection.execute(QStringLiteral("UPDATE dati SET info ='a; DELETE FROM dati' WHERE ID =1"));
    QCOMPARE(db.events().size(), std::size(seeds));
    QCOMPARE(db.event(1)->info, QStringLiteral("a; DELETE FROM dati"));
}

void TestStore::recordsetFields() {
    TestDatabase db;
    Connection connection;
    connection.open(db.path(), TestDatabase::password);
    seed(connection);

    Recordset rows = connection.execute(QStringLiteral("SELECT ID, info FROM dati WHERE ID <= 2 ORDER BY ID"));
    QCOMPARE(rows.size(), std::size_t(2));
    QVERIFY(!rows.eof());
    QCOMPARE(rows.field(QStringLiteral("ID")).toLongLong(), 1);
    QCOMPARE(rows.field(QStringLiteral("id")).toLongLong(), 1);
    QCOMPARE(rows.field(QStringLiteral("INFO")).toString(), QStringLiteral("oggi"));
    try {
        rows.field(QStringLiteral("scadenza"));
        QFAIL("a column outside the result was read");
    } catch (const DbError& error) {
        QCOMPARE(error.number(), 3265);
    }
    rows.moveNext();
    QCOMPARE(rows.field(QStringLiteral("Id")).toLongLong(), 2);
    rows.moveNext();
    QVERIFY(rows.eof());
    QVERIFY_THROWS_EXCEPTION(DbError, rows.field(QStringLiteral("ID")));
    QVERIFY_THROWS_EXCEPTION(DbError, rows.moveNext());
}

void TestStore::emptyResult() {
    TestDatabase db;
    Connection connection;
    connection.open(db.path(), TestDatabase::password);
    seed(connection);
    const Recordset rows = connection.execute(QStringLiteral("SELECT * FROM dati WHERE ID =?"), {999});
    QVERIFY(rows.eof());
    QCOMPARE(rows.size(), std::size_t(0));
    QVERIFY_THROWS_EXCEPTION(DbError, rows.field(QStringLiteral("ID")));
}

void TestStore::openFailure_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << "missing" << SQLITE_CANTOPEN;
    QTest::newRow("wrong password") << "password" << SQLITE_NOTADB;
    QTest::newRow("text file") << "text" << SQLITE_NOTADB;
    QTest::newRow("empty file") << "empty" << SQLITE_NOTADB;
    QTest::newRow("directory") << "directory" << SQLITE_CANTOPEN;
    QTest::newRow("locked by a connection") << "connection lock" << SQLITE_BUSY;
    QTest::newRow("locked by sqlite3") << "raw lock" << SQLITE_BUSY;
}

void TestStore::openFailure() {
    QFETCH(QString, kind);
    QFETCH(int, code);

    TestDatabase db;
    QString path = db.path();
    QString password = TestDatabase::password;
    std::unique_ptr<Connection> holder;
    std::unique_ptr<RawLock> rawLock;
    const QByteArray before = db.bytes();
    QVERIFY(!before.isEmpty());

    if (kind == u"missing") {
        path = db.folder() + QStringLiteral("/assente.mdb");
    } else if (kind == u"password") {
        password = QStringLiteral("password-sbagliata");
    } else if (kind == u"text") {
        path = db.folder() + QStringLiteral("/testo.mdb");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Questo non e' un database, solo un promemoria.\n").repeated(40));
    } else if (kind == u"empty") {
        path = db.folder() + QStringLiteral("/vuoto.mdb");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == u"directory") {
        path = db.folder() + QStringLiteral("/cartella.mdb");
        QVERIFY(QDir(db.folder()).mkdir(QStringLiteral("cartella.mdb")));
    }
    const QByteArray target = fileBytes(path);
    const QStringList entries = QDir(db.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The journal of the lock holder is its own; it goes when the lock does.
    if (kind == u"connection lock") {
        holder = std::make_unique<Connection>();
        holder->open(path, password);
        holder->execute(QStringLiteral("BEGIN EXCLUSIVE"));
        holder->execute(QStringLiteral("INSERT INTO dati (scadenza) VALUES (1)"));
    } else if (kind == u"raw lock") {
        rawLock = std::make_unique<RawLock>(path, password);
        QVERIFY(rawLock->held());
    }

    Connection connection;
    try {
        connection.open(path, password, std::chrono::milliseconds(200));
        QFAIL("the open succeeded");
    } catch (const DbError& error) {
        QCOMPARE(error.number() & 0xff, code);
        QVERIFY2(!error.description().contains(password), qPrintable(error.description()));
        QVERIFY(!error.description().contains(TestDatabase::password));
        QVERIFY(!QString::fromUtf8(error.what()).contains(password));
    }
    QVERIFY(!connection.isOpen());
    QCOMPARE(fileBytes(path), target);

    if (holder)
        holder->rollback();
    holder.reset();
    rawLock.reset();
    QCOMPARE(db.bytes(), before);
    QCOMPARE(QDir(db.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
    if (kind == u"missing")
        QVERIFY(!QFileInfo::exists(path));
    if (kind == u"directory")
        QVERIFY(QFileInfo(path).isDir());
}

void TestStore::briefLockIsWaitedFor() {
    TestDatabase db;
    Connection holder;
    holder.open(db.path(), TestDatabase::password);
    holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    holder.execute(QStringLiteral("INSERT INTO dati (scadenza) VALUES (1)"));

    // Set before the release, so an open that got through before it would find it false.
    std::atomic<bool> releasing = false;
    std::atomic<bool> released = false;
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        releasing = true;
        try {
            holder.rollback();
            released = true;
        } catch (const DbError&) {
        }
    });

    Connection connection;
    try {
        connection.open(db.path(), TestDatabase::password);
    } catch (const DbError& error) {
        releaser.join();
        QFAIL(qPrintable(error.description()));
    }
    QVERIFY(releasing);
    releaser.join();
    QVERIFY(released);
    QVERIFY(connection.execute(QStringLiteral("SELECT * FROM dati")).eof());
}

void TestStore::transaction_data() {
    QTest::addColumn<bool>("commit");
    QTest::newRow("left without commit") << false;
    QTest::newRow("committed") << true;
}

void TestStore::transaction() {
    QFETCH(bool, commit);
    TestDatabase db;
    Connection connection;
    connection.open(db.path(), TestDatabase::password);
    seed(connection);
    {
        vant::Transaction transaction(connection);
        connection.execute(QStringLiteral("UPDATE dati SET info ='cambiata' WHERE ID =1"));
        connection.execute(QStringLiteral("DELETE FROM dati WHERE ID =2"));
        if (commit)
            transaction.commit();
    }
    std::vector<StoredEvent> expected = seededEvents();
    if (commit) {
        expected[0].info = QStringLiteral("cambiata");
        expected.erase(expected.begin() + 1);
    }
    QVERIFY(sameEvents(db.events(), expected));
    // The connection is out of the transaction either way.
    connection.execute(QStringLiteral("DELETE FROM dati WHERE ID =3"));
    QVERIFY(!db.event(3).has_value());
}

void TestStore::databasePath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/opt/vant"
                            << "/opt/vant/db_vant.mdb";
    QTest::newRow("root") << "/"
                          << "/db_vant.mdb";
    QTest::newRow("trailing separator") << "/opt/vant/"
                                        << "/opt/vant/db_vant.mdb";
}

void TestStore::databasePath() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(vant::databasePath(folder), expected);
}

void TestStore::databasePassword() {
    const QByteArray name = "VANT_DB_PASSWORD";
    const bool wasSet = qEnvironmentVariableIsSet(name.constData());
    const QByteArray previous = qgetenv(name.constData());
    auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv(name.constData(), previous);
        else
            qunsetenv(name.constData());
    });

    qputenv(name.constData(), "segreto di prova");
    QCOMPARE(vant::databasePassword(), QStringLiteral("segreto di prova"));

    qunsetenv(name.constData());
    const QString fallback = vant::databasePassword();
    QVERIFY(!fallback.isEmpty());
    // An empty setting would give an unencrypted file.
    qputenv(name.constData(), "");
    QCOMPARE(vant::databasePassword(), fallback);
    QTemporaryDir dir;
    const QString path = vant::databasePath(dir.path());
    vant::createDatabase(path, fallback);
    Connection connection;
    connection.open(path, vant::databasePassword());
    QVERIFY(connection.execute(QStringLiteral("SELECT * FROM dati")).eof());
}

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
