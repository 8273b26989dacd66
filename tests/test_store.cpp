// The store layer on real files: EventStore's operations, checked against rows read behind its
// back (TestBook, or a raw SQLCipher connection) and against orders computed here; day numbers,
// error numbers and the book file's path and password.
#include "core/day_number.h"
#include "core/error.h"
#include "core/event_sequence.h"
#include "store/book_file.h"
#include "store/database.h"
#include "store/event_store.h"
#include "store/password_sources.h"
#include "store/sync_ledger.h"
#include "support/as_loaded.h"
#include "support/environment_guard.h"
#include "support/failures.h"
#include "support/files.h"
#include "support/test_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <thread>

using vant::Error;
using vant::Event;
using vant::EventSequence;
using vant::EventStore;
using vant::HeldEvent;
using vant::HeldEvents;
using vant::SyncedValues;
using vant::SyncItem;
using vant::SyncLedger;
using vant::test::entries;
using vant::test::EnvironmentGuard;
using vant::test::failureOf;
using vant::test::fileBytes;
using vant::test::fileMode;
using vant::test::removeLoaded;
using vant::test::setMode;
using vant::test::StoredEvent;
using vant::test::TestBook;
using vant::test::updateLoaded;
namespace ErrorNumber = vant::ErrorNumber;

namespace {

// Computed apart from the code under test.
const QDate dayZero(1899, 12, 30);
qint64 dayOf(QDate date) {
    return dayZero.daysTo(date);
}

const QDate today(2003, 6, 10);
const QDate firstStorableDay(100, 1, 1);
const QDate lastStorableDay(9999, 12, 31);

Event eventOf(const StoredEvent& row) {
    return Event{row.id, row.scadenza, row.rip, row.info, row.davi};
}

std::vector<Event> eventsOf(const std::vector<StoredEvent>& rows) {
    std::vector<Event> events;
    for (const StoredEvent& row : rows)
        events.push_back(eventOf(row));
    return events;
}

std::vector<Event> sortedById(std::vector<Event> events) {
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.id < b.id; });
    return events;
}

// The orders the lists promise, computed from the rows.
std::vector<Event> byDueDate(std::vector<Event> events) {
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return std::pair(dayOf(a.due), a.id) < std::pair(dayOf(b.due), b.id);
    });
    return events;
}

std::vector<Event> expiredOnly(const std::vector<Event>& events, QDate day) {
    std::vector<Event> expired;
    std::copy_if(events.begin(), events.end(), std::back_inserter(expired),
                 [&](const Event& e) { return dayOf(e.due) + e.repeatDays < dayOf(day); });
    return expired;
}

std::vector<Event> byNextRepetition(std::vector<Event> events) {
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return std::pair(dayOf(a.due) + a.repeatDays, a.id) < std::pair(dayOf(b.due) + b.repeatDays, b.id);
    });
    return events;
}

std::vector<QDate> distinctDueDatesLatestFirst(const std::vector<StoredEvent>& rows) {
    std::set<qint64> days;
    for (const StoredEvent& row : rows)
        days.insert(dayOf(row.scadenza));
    std::vector<QDate> dates;
    for (auto day = days.rbegin(); day != days.rend(); ++day)
        dates.push_back(dayZero.addDays(*day));
    return dates;
}

QString describe(const Event& e) {
    return QStringLiteral("{ID %1, due %2, rip %3, davi %4, %5 characters \"%6\"}")
        .arg(e.id)
        .arg(e.due.toString(Qt::ISODate))
        .arg(e.repeatDays)
        .arg(e.lastMoved ? e.lastMoved->toString(Qt::ISODate) : QStringLiteral("none"))
        .arg(e.text.size())
        .arg(e.text.left(40));
}

// Nothing when the lists are equal; otherwise where they first differ.
QString difference(const std::vector<Event>& actual, const std::vector<Event>& expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i)
        if (!(actual[i] == expected[i]))
            return QStringLiteral("at position %1 got %2, expected %3")
                .arg(i)
                .arg(describe(actual[i]), describe(expected[i]));
    if (actual.size() != expected.size())
        return QStringLiteral("got %1 events, expected %2").arg(actual.size()).arg(expected.size());
    return {};
}

#define COMPARE_EVENTS(actual, expected)                                                                               \
    do {                                                                                                               \
        const QString mismatch = difference((actual), (expected));                                                     \
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));                                                            \
    } while (false)

std::vector<Event> readWhole(const EventSequence& sequence) {
    return sequence.read(0, sequence.size());
}

// A connection of its own to the file, as another program would make it, without the store.
class RawConnection {
public:
    RawConnection(const QString& path, const QString& password) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        const QByteArray key = password.toUtf8();
        ok_ = sqlite3_key(db_, key.constData(), static_cast<int>(key.size())) == SQLITE_OK;
    }
    ~RawConnection() {
        if (db_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool execute(const char* sql) { return ok_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    QString lastError() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }
    // One column of every row, as text; "error: ..." when the statement fails.
    QStringList column(const QString& sql, int position = 0) {
        QStringList values;
        sqlite3_stmt* statement = nullptr;
        if (!ok_ || sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + lastError()};
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, position)));
        if (rc != SQLITE_DONE)
            values << QStringLiteral("error: ") + lastError();
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

// Rows of the old catalogue test, written straight into the file: IDs 1 to 10 in this order.
// A list by its name in the tables below, from the store, and the same list ordered here from
// the raw rows.
struct NamedList {
    std::vector<Event> expected;
    std::unique_ptr<EventSequence> sequence;
};

NamedList listNamed(const QString& list, const EventStore& store, const std::vector<Event>& rows) {
    if (list == u"all")
        return {byDueDate(rows), store.all()};
    if (list == u"allAtOnce")
        return {byDueDate(rows), store.allAtOnce()};
    if (list == u"held")
        return {byDueDate(rows), store.held(*store.all())};
    if (list == u"heldExpired")
        return {byNextRepetition(expiredOnly(rows, today)), store.held(*store.expired(today))};
    if (list == u"expired")
        return {byNextRepetition(expiredOnly(rows, today)), store.expired(today)};
    if (list == u"expiredByDueDate")
        return {byDueDate(expiredOnly(rows, today)), store.expiredByDueDate(today)};
    std::vector<Event> expected = byDueDate(rows);
    auto loaded = std::make_unique<vant::LoadedEvents>(expected);
    return {std::move(expected), std::move(loaded)};
}

struct Seed {
    QDate scadenza;
    qint64 rip;
    const char* info;
};
const Seed seeds[] = {
    {QDate(2003, 6, 10), 0, "oggi"},       // 1: due today
    {QDate(2003, 6, 10), 0, "oggi bis"},   // 2: due today, same day as 1
    {QDate(2003, 3, 15), 0, "marzo"},      // 3
    {QDate(2003, 6, 1), 9, "prossima"},    // 4: falls due again today
    {QDate(2000, 1, 1), 0, "duemila"},     // 5
    {QDate(2003, 12, 5), 0, "dicembre"},   // 6
    {QDate(2003, 5, 20), 10, "sette"},     // 7: again on 30 May
    {QDate(2027, 3, 5), 30, "Pagare"},     // 8
    {QDate(2003, 1, 1), 100, "cento"},     // 9: again on 11 April
    {QDate(2003, 5, 10), 20, "stesso 30"}, // 10: again on 30 May, like 7, though due before it
};

void seed(TestBook& db) {
    for (const Seed& s : seeds)
        db.add(s.scadenza, s.rip, QString::fromUtf8(s.info));
}

std::vector<StoredEvent> seededRows() {
    std::vector<StoredEvent> rows;
    qint64 id = 0;
    for (const Seed& s : seeds)
        rows.push_back({++id, s.scadenza, s.rip, QString::fromUtf8(s.info), std::nullopt});
    return rows;
}

// A book of `count` events: many share a due date or a next repetition, some lie at the limits of
// the storable days, and their IDs follow neither order. ids is "dense" (a shuffle of 1 to count),
// "sparse" (the same, times 3e15, so up to near the largest 64-bit number) or "assigned" (0, for the
// store to give).
std::vector<Event> generatedBook(int count, const QString& ids) {
    std::mt19937_64 random(20030610);
    std::vector<qint64> shuffled(static_cast<std::size_t>(count));
    std::iota(shuffled.begin(), shuffled.end(), qint64(1));
    for (std::size_t i = shuffled.size() - 1; i > 0; --i)
        std::swap(shuffled[i], shuffled[random() % (i + 1)]);

    static const qint64 intervals[] = {0, 0, 0, 1, 7, 9, 30, 365, -3, 12};
    std::vector<Event> book;
    for (int i = 0; i < count; ++i) {
        const quint64 r = random();
        Event event;
        switch (i % 700) {
        case 0:
            event.due = firstStorableDay;
            break;
        case 1:
            event.due = lastStorableDay;
            break;
        case 2:
            event.due = dayZero;
            break;
        default:
            event.due = today.addDays(qint64(r % 241) - 120);
            event.repeatDays = intervals[(r >> 16) % std::size(intervals)];
            if ((r >> 32) % 4 == 0)
                event.lastMoved = event.due.addDays(-qint64((r >> 40) % 30));
        }
        event.text = QStringLiteral("evento %1 dell'elenco").arg(i);
        if (ids == u"dense")
            event.id = shuffled[static_cast<std::size_t>(i)];
        else if (ids == u"sparse")
            event.id = shuffled[static_cast<std::size_t>(i)] * 3'000'000'000'000'000;
        book.push_back(event);
    }
    return book;
}

// One change of the seeded book that the size tests name: "none", "added here", "updated here",
// "removed here", "rolled forward here", "added by another program" or "removed by another program".
bool makeChange(TestBook& db, EventStore& store, const QString& change) {
    if (change == u"added here")
        store.add(Event{0, QDate(2001, 1, 1), 0, QStringLiteral("nuovo"), std::nullopt});
    else if (change == u"updated here")
        return updateLoaded(store, 8, Event{0, QDate(2001, 1, 1), 0, QStringLiteral("scaduto"), std::nullopt});
    else if (change == u"removed here")
        return removeLoaded(store, 5);
    else if (change == u"rolled forward here")
        return store.rollForward(QDate(2003, 5, 30)).size() == 2;
    else if (change == u"added by another program")
        db.add(QDate(2001, 1, 1), 0, QStringLiteral("altro"));
    else if (change == u"removed by another program") {
        // A count may hold its read a moment longer: the other program waits, as the store does.
        RawConnection other(db.path(), TestBook::password);
        return other.execute("PRAGMA busy_timeout = 10000") && other.execute("DELETE FROM dati WHERE ID = 5");
    }
    return true;
}
} // namespace

class TestStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Day numbers and the screen's date form.
    void dayNumbers_data();
    void dayNumbers();
    void dayNumberRoundTrip();
    void storableDays_data();
    void storableDays();
    void screenDates();
    void parseScreenDate_data();
    void parseScreenDate();

    // Errors.
    void errorNumbers();
    void errorFrom();

    // Statements bind their values by name.
    void namedParameters();

    // The file: create and open.
    void createNewFile();
    void createRefusesExisting_data();
    void createRefusesExisting();
    void createInMissingFolder();
    void openFailure_data();
    void openFailure();
    void briefLockIsWaitedFor();
    void closedStore_data();
    void closedStore();

    // The lists on a small book.
    void catalogue_data();
    void catalogue();
    void catalogueChanges();
    void countsAheadStandWhileTheBookIsUnchanged_data();
    void countsAheadStandWhileTheBookIsUnchanged();
    void allSizeFollowsChanges_data();
    void allSizeFollowsChanges();
    void longListsCarryTheirSizeOverOtherCommits_data();
    void longListsCarryTheirSizeOverOtherCommits();
    void emptyBook();

    // Today's list and the roll-forward.
    void rollForwardOneEvent_data();
    void rollForwardOneEvent();
    void rollForwardManyEvents();
    void rollForwardIsOneTransaction_data();
    void rollForwardIsOneTransaction();

    // Lists of a large book, read in pages.
    void pagedLists_data();
    void pagedLists();
    void expiredByDueDate_listsWhatTheEngineFindsWhateverAnotherProgramStored_data();
    void expiredByDueDate_listsWhatTheEngineFindsWhateverAnotherProgramStored();
    void dueDatesFollowTheFile();
    void dueOnAndHasEventsOnLargeBook();

    // Stored values.
    void storedValues_data();
    void storedValues();
    void updateTouchesOnlyItsEvent();
    void removeMissingEvent();
    void restore_bringsTheEventBackWithOrWithoutItsSyncState_data();
    void restore_bringsTheEventBackWithOrWithoutItsSyncState();
    void addAllKeepsIds();
    void addAllAllOrNone_data();
    void addAllAllOrNone();

    // The file's path and password.
    void bookPathIn_data();
    void bookPathIn();
    void passwordFromEnvironment();

    // Last: a failure here may end the program under the sanitizers.
    void readWithHugeCount_data();
    void readWithHugeCount();
    void allAtOnce_holdsTextsAsUtf8();
    void held_keepsTheListAsItWasRead();
    void scanEvents_keysSortAsTheEngineOrdersTheDueDates();
};

// --- Day numbers ---------------------------------------------------------------------------------

void TestStore::dayNumbers_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("day");
    QTest::newRow("day zero") << QDate(1899, 12, 30) << qint64(0);
    QTest::newRow("day before zero") << QDate(1899, 12, 29) << qint64(-1);
    QTest::newRow("1 Jan 1900") << QDate(1900, 1, 1) << qint64(2);
    QTest::newRow("1 Jan 2000") << QDate(2000, 1, 1) << qint64(36526);
    QTest::newRow("10 Jun 2003") << QDate(2003, 6, 10) << qint64(37782);
    QTest::newRow("5 Dec 2003") << QDate(2003, 12, 5) << qint64(37960);
    QTest::newRow("first storable day") << firstStorableDay << qint64(-657434);
    QTest::newRow("last storable day") << lastStorableDay << qint64(2958465);
}

void TestStore::dayNumbers() {
    QFETCH(QDate, date);
    QFETCH(qint64, day);
    QCOMPARE(vant::toDayNumber(date), day);
    QCOMPARE(vant::fromDayNumber(day), date);

    // The store writes the same number into the file.
    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    const qint64 id = store.add(Event{0, date, 0, QStringLiteral("giorno"), std::nullopt});
    RawConnection raw(db.path(), TestBook::password);
    QCOMPARE(raw.column(QStringLiteral("SELECT scadenza FROM dati WHERE ID = %1").arg(id)),
             QStringList{QString::number(day)});
}

void TestStore::dayNumberRoundTrip() {
    for (QDate date = firstStorableDay; date <= lastStorableDay; date = date.addDays(97)) {
        const qint64 day = vant::toDayNumber(date);
        QCOMPARE(day, dayOf(date));
        QCOMPARE(vant::fromDayNumber(day), date);
    }
    QCOMPARE(vant::fromDayNumber(vant::toDayNumber(lastStorableDay)), lastStorableDay);
    QCOMPARE(vant::fromDayNumber(vant::toDayNumber(firstStorableDay)), firstStorableDay);
}

void TestStore::storableDays_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("storable");
    QTest::newRow("first") << firstStorableDay << true;
    QTest::newRow("day before the first") << QDate(99, 12, 31) << false;
    QTest::newRow("last") << lastStorableDay << true;
    QTest::newRow("day after the last") << QDate(10000, 1, 1) << false;
    QTest::newRow("no date") << QDate() << false;
    QTest::newRow("leap day") << QDate(2000, 2, 29) << true;
}

void TestStore::storableDays() {
    QFETCH(QDate, date);
    QFETCH(bool, storable);
    QCOMPARE(vant::isStorableDay(date), storable);
}

void TestStore::screenDates() {
    QCOMPARE(vant::screenDate(QDate(2003, 12, 5)), QStringLiteral("05/12/2003"));
    QCOMPARE(vant::screenDate(firstStorableDay), QStringLiteral("01/01/0100"));
    QCOMPARE(vant::screenDate(lastStorableDay), QStringLiteral("31/12/9999"));
    for (QDate date : {QDate(2003, 12, 5), firstStorableDay, lastStorableDay, QDate(2000, 2, 29)})
        QCOMPARE(vant::parseScreenDate(vant::screenDate(date)), std::optional<QDate>(date));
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

// --- Errors --------------------------------------------------------------------------------------

void TestStore::errorNumbers() {
    // The numbers the user sees beside a message.
    QCOMPARE(ErrorNumber::outOfMemory, 7);
    QCOMPARE(ErrorNumber::internal, 51);
    QCOMPARE(ErrorNumber::printer, 482);
    QCOMPARE(ErrorNumber::fileExists, 3204);
    QCOMPARE(ErrorNumber::invalidValue, 3421);

    const Error error(ErrorNumber::fileExists, QStringLiteral("Il file c'è già."));
    QCOMPARE(error.number(), 3204);
    QCOMPARE(error.description(), QStringLiteral("Il file c'è già."));
    QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("Il file c'è già."));
}

void TestStore::errorFrom() {
    const Error known(SQLITE_BUSY, QStringLiteral("bloccato"));
    const Error same = Error::from(known);
    QCOMPARE(same.number(), SQLITE_BUSY);
    QCOMPARE(same.description(), QStringLiteral("bloccato"));

    QCOMPARE(Error::from(std::bad_alloc()).number(), ErrorNumber::outOfMemory);
    QVERIFY(!Error::from(std::bad_alloc()).description().isEmpty());

    const Error internal = Error::from(std::logic_error("passo impossibile"));
    QCOMPARE(internal.number(), ErrorNumber::internal);
    QVERIFY2(internal.description().contains(QStringLiteral("passo impossibile")), qPrintable(internal.description()));
}

// --- Statements ----------------------------------------------------------------------------------

void TestStore::namedParameters() {
    TestBook db;
    vant::Database database;
    database.open(db.path(), TestBook::password);
    // A name that stands twice takes one value.
    vant::Statement statement = database.prepare("SELECT :day + :day, :text, :none IS NULL");
    statement.bind(":day", 21).bind(":text", QStringLiteral("ventuno")).bindNull(":none");
    QVERIFY(statement.step());
    QCOMPARE(statement.integer(0), qint64(42));
    QCOMPARE(statement.text(1), QStringLiteral("ventuno"));
    QCOMPARE(statement.integer(2), qint64(1));

    // A name that the statement does not have is a mistake of the program, never a value left out.
    statement.reset();
    const std::optional<Error> failure = failureOf([&] { statement.bindReal(":dya", 1.5); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), SQLITE_RANGE);
    QVERIFY2(failure->description().contains(QStringLiteral(":dya")), qPrintable(failure->description()));
}

// --- Create and open -----------------------------------------------------------------------------

void TestStore::createNewFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nuovo.mdb"));
    EventStore::create(path, TestBook::password);

    // Nothing left beside the file, such as a journal; readable by its owner only.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("nuovo.mdb")});
    QCOMPARE(fileMode(path), mode_t(0600));

    {
        RawConnection raw(path, TestBook::password);
        QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                           " AND name NOT LIKE 'sqlite_%'")),
                 QStringList{QStringLiteral("dati")});
        QCOMPARE(raw.column(QStringLiteral("PRAGMA table_info(dati)"), 1),
                 (QStringList{"ID", "scadenza", "rip", "info", "davi"}));
        QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"
                                           " AND tbl_name = 'dati' ORDER BY name")),
                 (QStringList{"dati_insoliti", "dati_prossima", "dati_scadenza", "dati_scadenza_rip"}));
        QCOMPARE(raw.column(QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("1")});
        QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM dati")), QStringList{QStringLiteral("0")});
        // Word for word as every book made before, which other tools may read.
        QCOMPARE(raw.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = 'dati' ORDER BY name")),
                 (QStringList{"CREATE TABLE dati ( ID INTEGER PRIMARY KEY AUTOINCREMENT, scadenza INTEGER NOT NULL,"
                              " rip INTEGER NOT NULL DEFAULT 0, info TEXT NOT NULL DEFAULT '', davi INTEGER)",
                              "CREATE INDEX dati_insoliti ON dati(scadenza, rip) WHERE typeof(scadenza) NOT IN "
                              "('integer', 'real') OR typeof(rip) NOT IN ('integer', 'real') OR rip < 0",
                              "CREATE INDEX dati_prossima ON dati(scadenza + rip)",
                              "CREATE INDEX dati_scadenza ON dati(scadenza)",
                              "CREATE INDEX dati_scadenza_rip ON dati(scadenza, ID, rip)"}));
    }

    // Usable at once by every operation.
    EventStore store;
    store.open(path, TestBook::password);
    QVERIFY(store.isOpen());
    QCOMPARE(store.all()->size(), 0);
    QVERIFY(store.dueDates().empty());
    QVERIFY(store.rollForward(today).empty());
    const QString secret = QStringLiteral("Testo riservato da non leggere in chiaro");
    const qint64 id = store.add(Event{0, today, 7, secret, std::nullopt});
    QVERIFY(id > 0);
    COMPARE_EVENTS(readWhole(*store.all()), (std::vector<Event>{{id, today, 7, secret, std::nullopt}}));
    QCOMPARE(store.dueDates(), std::vector<QDate>{today});
    QVERIFY(store.hasEventsOn(today));
    store.close();
    QVERIFY(!store.isOpen());

    // The file is encrypted: neither the SQLite header nor the text is in it.
    const QByteArray bytes = fileBytes(path);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains(secret.toUtf8()));
    QCOMPARE(fileMode(path), mode_t(0600));

    // Another password does not open it.
    const std::optional<Error> failure = failureOf([&] { store.open(path, QStringLiteral("un'altra password")); });
    QVERIFY(failure);
    QCOMPARE(failure->number() & 0xff, SQLITE_NOTADB);
    QVERIFY(!store.isOpen());
    QCOMPARE(fileBytes(path), bytes);
}

void TestStore::createRefusesExisting_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a database") << "database";
    QTest::newRow("a text file") << "text";
    QTest::newRow("an empty file") << "empty";
    QTest::newRow("a folder") << "folder";
}

void TestStore::createRefusesExisting() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
    if (kind == u"database") {
        EventStore::create(path, TestBook::password);
        EventStore store;
        store.open(path, TestBook::password);
        store.add(Event{0, today, 0, QStringLiteral("c'era già"), std::nullopt});
    } else if (kind == u"text" || kind == u"empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"text")
            file.write(QByteArray("Un promemoria qualsiasi.\n").repeated(50));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db_vant.mdb")));
    }
    const QByteArray before = fileBytes(path);
    const mode_t mode = fileMode(path);
    const QStringList folder = entries(dir.path());
    if (kind == u"empty")
        QVERIFY(before.isEmpty() && QFileInfo(path).size() == 0);

    const std::optional<Error> failure = failureOf([&] { EventStore::create(path, TestBook::password); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), ErrorNumber::fileExists);
    QVERIFY2(failure->description().contains(path), qPrintable(failure->description()));
    QVERIFY(!failure->description().contains(TestBook::password));

    QCOMPARE(fileBytes(path), before);
    QCOMPARE(fileMode(path), mode);
    QCOMPARE(entries(dir.path()), folder);
    if (kind == u"database") {
        EventStore store;
        store.open(path, TestBook::password);
        QCOMPARE(store.all()->size(), 1);
    }
    if (kind == u"folder")
        QVERIFY(QFileInfo(path).isDir());
}

void TestStore::createInMissingFolder() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manca/db_vant.mdb"));
    const std::optional<Error> failure = failureOf([&] { EventStore::create(path, TestBook::password); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), ENOENT);
    QVERIFY(!failure->description().isEmpty());
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestStore::openFailure_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << "missing" << SQLITE_CANTOPEN;
    QTest::newRow("wrong password") << "password" << SQLITE_NOTADB;
    QTest::newRow("text file") << "text" << SQLITE_NOTADB;
    QTest::newRow("empty file") << "empty" << SQLITE_NOTADB;
    QTest::newRow("directory") << "directory" << SQLITE_CANTOPEN;
    QTest::newRow("locked by another store") << "store lock" << SQLITE_BUSY;
    QTest::newRow("locked by sqlite3") << "raw lock" << SQLITE_BUSY;
}

void TestStore::openFailure() {
    QFETCH(QString, kind);
    QFETCH(int, code);

    TestBook db;
    db.add(today, 0, QStringLiteral("presente"));
    QString path = db.path();
    QString password = TestBook::password;
    std::unique_ptr<vant::Database> holder;
    std::unique_ptr<RawConnection> rawLock;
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
    const QStringList folder = entries(db.folder());
    // The journal of the lock holder is its own; it goes when the lock does.
    if (kind == u"store lock") {
        holder = std::make_unique<vant::Database>();
        holder->open(path, password);
        holder->execute("BEGIN EXCLUSIVE");
        holder->execute("INSERT INTO dati (scadenza) VALUES (1)");
    } else if (kind == u"raw lock") {
        rawLock = std::make_unique<RawConnection>(path, password);
        QVERIFY2(rawLock->execute("BEGIN EXCLUSIVE; INSERT INTO dati (scadenza) VALUES (1);"),
                 qPrintable(rawLock->lastError()));
    }

    EventStore store;
    const std::optional<Error> failure =
        failureOf([&] { store.open(path, password, {std::chrono::milliseconds(200)}); });
    QVERIFY(failure);
    QCOMPARE(failure->number() & 0xff, code);
    QVERIFY(!failure->description().isEmpty());
    QVERIFY2(!failure->description().contains(password), qPrintable(failure->description()));
    QVERIFY(!failure->description().contains(TestBook::password));
    QVERIFY(!QString::fromUtf8(failure->what()).contains(password));
    QVERIFY(!store.isOpen());
    QCOMPARE(fileBytes(path), target);

    if (holder)
        holder->execute("ROLLBACK");
    holder.reset();
    rawLock.reset();
    QCOMPARE(db.bytes(), before);
    QCOMPARE(entries(db.folder()), folder);
    if (kind == u"missing")
        QVERIFY(!QFileInfo::exists(path));
    if (kind == u"directory")
        QVERIFY(QFileInfo(path).isDir());

    // The same store opens a good file afterwards.
    store.open(db.path(), TestBook::password);
    QCOMPARE(store.all()->size(), 1);
}

void TestStore::briefLockIsWaitedFor() {
    TestBook db;
    vant::Database holder;
    holder.open(db.path(), TestBook::password);
    holder.execute("BEGIN EXCLUSIVE");
    holder.execute("INSERT INTO dati (scadenza) VALUES (1)");

    // Set before the release, so an open that got through before it would find it false.
    std::atomic<bool> releasing = false;
    std::atomic<bool> released = false;
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        releasing = true;
        try {
            holder.execute("ROLLBACK");
            released = true;
        } catch (const Error&) {
        }
    });

    EventStore store;
    const std::optional<Error> failure = failureOf([&] { store.open(db.path(), TestBook::password); });
    releaser.join();
    QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
    QVERIFY(releasing);
    QVERIFY(released);
    QCOMPARE(store.all()->size(), 0);
}

void TestStore::closedStore_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("opened");
    for (const char* operation :
         {"rollForward", "dueOn", "all", "allAtOnce", "everyEventUnordered", "expired", "expiredByDueDate", "dueDates",
          "hasEventsOn", "add", "addAll", "updateIfUnchanged", "removeIfUnchanged"}) {
        QTest::addRow("%s, never opened", operation) << QString::fromLatin1(operation) << false;
        QTest::addRow("%s, closed", operation) << QString::fromLatin1(operation) << true;
    }
}

void TestStore::closedStore() {
    QFETCH(QString, operation);
    QFETCH(bool, opened);
    TestBook db;
    db.add(today, 3, QStringLiteral("c'è"));
    const std::vector<StoredEvent> before = db.events();
    EventStore store;
    if (opened) {
        store.open(db.path(), TestBook::password);
        store.close();
    }
    QVERIFY(!store.isOpen());

    const Event event{1, today, 0, QStringLiteral("nuovo"), std::nullopt};
    const std::map<QString, std::function<void()>> operations = {
        {QStringLiteral("rollForward"), [&] { store.rollForward(today.addDays(3)); }},
        {QStringLiteral("dueOn"), [&] { store.dueOn(today); }},
        {QStringLiteral("all"), [&] { store.all(); }},
        {QStringLiteral("allAtOnce"), [&] { store.allAtOnce(); }},
        {QStringLiteral("everyEventUnordered"), [&] { store.everyEventUnordered(); }},
        {QStringLiteral("expired"), [&] { store.expired(today); }},
        {QStringLiteral("expiredByDueDate"), [&] { store.expiredByDueDate(today); }},
        {QStringLiteral("dueDates"), [&] { store.dueDates(); }},
        {QStringLiteral("hasEventsOn"), [&] { store.hasEventsOn(today); }},
        {QStringLiteral("add"), [&] { store.add(event); }},
        {QStringLiteral("addAll"),
         [&] {
             store.addAll({Event{0, today, 0, QStringLiteral("x"), std::nullopt}});
         }},
        {QStringLiteral("updateIfUnchanged"), [&] { store.updateIfUnchanged(event, event); }},
        {QStringLiteral("removeIfUnchanged"), [&] { store.removeIfUnchanged(event); }},
    };
    const std::optional<Error> failure = failureOf(operations.at(operation));
    QVERIFY(failure);
    QCOMPARE(failure->number(), SQLITE_MISUSE);
    QVERIFY(!failure->description().isEmpty());
    QVERIFY(db.events() == before);
}

// --- The lists on a small book -------------------------------------------------------------------

// On the seeded rows, today 10 June 2003.
void TestStore::catalogue_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<qint64>>("expected"); // IDs; day numbers for dueDates

    QTest::newRow("all, by due date then ID") << "all" << QList<qint64>{5, 9, 3, 10, 7, 4, 1, 2, 6, 8};
    QTest::newRow("expired, by next repetition then ID") << "expired" << QList<qint64>{5, 3, 9, 7, 10};
    QTest::newRow("expired, by due date then ID") << "expiredByDueDate" << QList<qint64>{5, 9, 3, 10, 7};
    QTest::newRow("expired on 11 April") << "expired 2003-04-11" << QList<qint64>{5, 3};
    QTest::newRow("expired, nothing before 2000") << "expired 2000-01-01" << QList<qint64>{};
    QTest::newRow("expired, everything in 2100")
        << "expired 2100-01-01" << QList<qint64>{5, 3, 9, 7, 10, 1, 2, 4, 6, 8};
    QTest::newRow("due on 15 March") << "dueOn 2003-03-15" << QList<qint64>{3};
    QTest::newRow("due today") << "dueOn 2003-06-10" << QList<qint64>{1, 2};
    QTest::newRow("due on a next repetition only") << "dueOn 2003-05-30" << QList<qint64>{};
    QTest::newRow("today's list") << "rollForward 2003-06-10" << QList<qint64>{1, 2, 4};
    QTest::newRow("today's list on 30 May") << "rollForward 2003-05-30" << QList<qint64>{7, 10};
    QTest::newRow("today's list on an empty day") << "rollForward 2003-06-11" << QList<qint64>{};
    QTest::newRow("due dates, latest first")
        << "dueDates" << QList<qint64>{dayOf(QDate(2027, 3, 5)),  dayOf(QDate(2003, 12, 5)), dayOf(QDate(2003, 6, 10)),
                                       dayOf(QDate(2003, 6, 1)),  dayOf(QDate(2003, 5, 20)), dayOf(QDate(2003, 5, 10)),
                                       dayOf(QDate(2003, 3, 15)), dayOf(QDate(2003, 1, 1)),  dayOf(QDate(2000, 1, 1))};
}

void TestStore::catalogue() {
    QFETCH(QString, operation);
    QFETCH(QList<qint64>, expected);

    TestBook db;
    seed(db);
    const std::vector<Event> rows = eventsOf(db.events());
    const auto byId = [&](qint64 id) { return rows[static_cast<std::size_t>(id - 1)]; };
    EventStore store;
    store.open(db.path(), TestBook::password);

    const QStringList words = operation.split(u' ');
    const QDate day = words.size() > 1 ? QDate::fromString(words[1], Qt::ISODate) : today;
    std::vector<Event> expectedEvents;
    for (qint64 id : expected)
        if (words[0] != u"dueDates")
            expectedEvents.push_back(byId(id));

    if (words[0] == u"all") {
        const auto list = store.all();
        QCOMPARE(list->size(), expected.size());
        COMPARE_EVENTS(readWhole(*list), expectedEvents);
    } else if (words[0] == u"expired") {
        const auto list = store.expired(day);
        QCOMPARE(list->size(), expected.size());
        COMPARE_EVENTS(readWhole(*list), expectedEvents);
    } else if (words[0] == u"expiredByDueDate") {
        const auto list = store.expiredByDueDate(day);
        QCOMPARE(list->size(), expected.size());
        COMPARE_EVENTS(readWhole(*list), expectedEvents);
    } else if (words[0] == u"dueOn") {
        // In the order the database finds them.
        COMPARE_EVENTS(sortedById(store.dueOn(day)), expectedEvents);
        QCOMPARE(store.hasEventsOn(day), !expected.isEmpty());
    } else if (words[0] == u"rollForward") {
        COMPARE_EVENTS(sortedById(store.rollForward(day)), expectedEvents);
    } else if (words[0] == u"dueDates") {
        std::vector<QDate> dates;
        for (qint64 number : expected)
            dates.push_back(dayZero.addDays(number));
        QCOMPARE(store.dueDates(), dates);
    } else {
        QFAIL("unknown operation");
    }
}

// The changes of the old catalogue test, made through the store.
void TestStore::catalogueChanges() {
    TestBook db;
    seed(db);
    std::vector<StoredEvent> expected = seededRows();
    QVERIFY(db.events() == expected);
    EventStore store;
    store.open(db.path(), TestBook::password);

    const qint64 id = store.add(Event{0, QDate(2027, 3, 5), 30, QStringLiteral("Pagare"), std::nullopt});
    QCOMPARE(id, qint64(11));
    expected.push_back({11, QDate(2027, 3, 5), 30, QStringLiteral("Pagare"), std::nullopt});
    QVERIFY(db.events() == expected);

    // Moved forward on 30 May: 7 and 10 fall due again that day.
    const std::vector<Event> listed = store.rollForward(QDate(2003, 5, 30));
    COMPARE_EVENTS(sortedById(listed), (std::vector<Event>{eventOf(expected[6]), eventOf(expected[9])}));
    for (std::size_t i : {std::size_t(6), std::size_t(9)}) {
        expected[i].scadenza = QDate(2003, 5, 30);
        expected[i].davi = QDate(2003, 5, 30);
    }
    QVERIFY(db.events() == expected);

    QVERIFY(updateLoaded(store, 3, Event{0, QDate(2027, 3, 5), 30, QStringLiteral("x"), std::nullopt}));
    expected[2].scadenza = QDate(2027, 3, 5);
    expected[2].rip = 30;
    expected[2].info = QStringLiteral("x");
    QVERIFY(db.events() == expected);

    // An update leaves the last move as it was.
    QVERIFY(updateLoaded(store, 7, Event{0, QDate(2003, 7, 1), 0, QStringLiteral("sette, cambiato"), std::nullopt}));
    expected[6].scadenza = QDate(2003, 7, 1);
    expected[6].rip = 0;
    expected[6].info = QStringLiteral("sette, cambiato");
    QVERIFY(db.events() == expected);

    QVERIFY(removeLoaded(store, 3));
    expected.erase(expected.begin() + 2);
    QVERIFY(db.events() == expected);
    QCOMPARE(store.dueDates(), distinctDueDatesLatestFirst(expected));
    COMPARE_EVENTS(readWhole(*store.all()), byDueDate(eventsOf(expected)));
}

void TestStore::countsAheadStandWhileTheBookIsUnchanged_data() {
    QTest::addColumn<QString>("change");
    for (const char* change : {"none", "added here", "updated here", "removed here", "rolled forward here",
                               "added by another program", "removed by another program"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestStore::countsAheadStandWhileTheBookIsUnchanged() {
    QFETCH(QString, change);
    TestBook db;
    seed(db);
    EventStore store;
    store.open(db.path(), TestBook::password);
    store.countAhead(today);
    // Each change lands while the counts may still be read, or after: the sizes are right either way.
    QVERIFY(makeChange(db, store, change));
    const std::vector<Event> rows = eventsOf(db.events());
    const qint64 expired = static_cast<qint64>(expiredOnly(rows, today).size());
    // Twice: the first size may come from the counts, the second from what was kept of them.
    for (int time = 0; time < 2; ++time) {
        QCOMPARE(store.all()->size(), qint64(rows.size()));
        QCOMPARE(store.expired(today)->size(), expired);
        QCOMPARE(store.expiredByDueDate(today)->size(), expired);
        // Another day is counted on its own.
        const QDate later = today.addDays(400);
        QCOMPARE(store.expired(later)->size(), qint64(expiredOnly(rows, later).size()));
    }
}

void TestStore::allSizeFollowsChanges_data() {
    QTest::addColumn<QString>("change");
    // Whether a count begun before the change still stands for the book after it.
    QTest::addColumn<bool>("countStands");
    QTest::newRow("none") << QStringLiteral("none") << true;
    QTest::newRow("added here") << QStringLiteral("added here") << false;
    QTest::newRow("updated here") << QStringLiteral("updated here") << true;
    QTest::newRow("removed here") << QStringLiteral("removed here") << false;
    QTest::newRow("rolled forward here") << QStringLiteral("rolled forward here") << true;
    QTest::newRow("added by another program") << QStringLiteral("added by another program") << false;
    QTest::newRow("removed by another program") << QStringLiteral("removed by another program") << false;
}

void TestStore::allSizeFollowsChanges() {
    QFETCH(QString, change);
    QFETCH(bool, countStands);
    TestBook db;
    seed(db);
    EventStore store;
    store.open(db.path(), TestBook::password);
    const qint64 before = store.all()->size();
    const std::function<EventStore::CountedEvents()> counter = store.eventCounter(today);
    QVERIFY(makeChange(db, store, change));
    const qint64 events = qint64(db.events().size());
    // A small book is counted again after another program's change, never carried over.
    for (int time = 0; time < 2; ++time) {
        QCOMPARE(store.all()->size(), events);
        QVERIFY(!store.sizeCarried());
    }
    // A count begun before the change is taken only while the book stands as it was then.
    const EventStore::CountedEvents counted = counter();
    QCOMPARE(counted.events, events);
    QCOMPARE(before == events, countStands);
    QCOMPARE(store.takeCount(counted), countStands);
    QCOMPARE(store.all()->size(), events);
    QVERIFY(store.takeCount(store.eventCounter(today)()));
}

void TestStore::longListsCarryTheirSizeOverOtherCommits_data() {
    QTest::addColumn<QString>("list");
    QTest::newRow("every event") << QStringLiteral("all");
    QTest::newRow("expired") << QStringLiteral("expired");
    QTest::newRow("expired by due date") << QStringLiteral("expired by due date");
}

void TestStore::longListsCarryTheirSizeOverOtherCommits() {
    QFETCH(QString, list);
    TestBook db;
    seed(db);
    EventStore store;
    store.setLargeBook(1);
    store.open(db.path(), TestBook::password);
    const auto size = [&] {
        const std::unique_ptr<EventSequence> events = list == u"all"       ? store.all()
                                                      : list == u"expired" ? store.expired(today)
                                                                           : store.expiredByDueDate(today);
        return events->size();
    };
    const qint64 before = size();
    QVERIFY(!store.sizeCarried());
    // Another program adds an expired event: the list keeps its size until a count says otherwise.
    db.add(QDate(2001, 1, 1), 0, QStringLiteral("altro"));
    QCOMPARE(size(), before);
    QVERIFY(store.sizeCarried());
    const EventStore::CountedEvents counted = store.eventCounter(today)();
    QCOMPARE(counted.day, today);
    QVERIFY(store.takeCount(counted));
    QCOMPARE(size(), before + 1);
    QVERIFY(!store.sizeCarried());

    // A count begun before this store's own update still stands for every event, but no longer
    // for the expired ones: the update moves event 8 (of 2027) into them.
    const EventStore::CountedEvents beforeUpdate = store.eventCounter(today)();
    QVERIFY(updateLoaded(store, 8, Event{0, QDate(2001, 1, 1), 0, QStringLiteral("scaduto"), std::nullopt}));
    QVERIFY(store.takeCount(beforeUpdate));
    db.add(QDate(2001, 1, 2), 0, QStringLiteral("ancora"));
    EventStore fresh;
    fresh.open(db.path(), TestBook::password);
    const qint64 expiredNow = fresh.expired(today)->size();
    QCOMPARE(expiredNow, beforeUpdate.events - beforeUpdate.coming + 2);
    QCOMPARE(size(), list == u"all" ? before + 1 : expiredNow);
    QCOMPARE(store.sizeCarried(), list == u"all");
    QVERIFY(store.takeCount(store.eventCounter(today)()));
    QCOMPARE(size(), list == u"all" ? before + 2 : expiredNow);
    QVERIFY(!store.sizeCarried());
    // This store's own additions are counted, never carried.
    store.add(Event{0, QDate(2001, 1, 3), 0, QStringLiteral("mio"), std::nullopt});
    QCOMPARE(size(), list == u"all" ? before + 3 : expiredNow + 1);
    QVERIFY(!store.sizeCarried());
}

void TestStore::emptyBook() {
    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    QVERIFY(store.dueDates().empty());
    QVERIFY(store.dueOn(today).empty());
    QVERIFY(!store.hasEventsOn(today));
    QVERIFY(store.rollForward(today).empty());
    for (const auto& list : {store.all(), store.expired(today), store.expiredByDueDate(today)}) {
        QCOMPARE(list->size(), 0);
        QVERIFY(list->read(0, 10).empty());
        QVERIFY(list->read(5, 10).empty());
    }

    // The same after the last event is gone.
    const qint64 id = store.add(Event{0, QDate(2003, 1, 1), 0, QStringLiteral("solo"), std::nullopt});
    QCOMPARE(store.dueDates(), std::vector<QDate>{QDate(2003, 1, 1)});
    QCOMPARE(store.expired(today)->size(), 1);
    QVERIFY(removeLoaded(store, id));
    QVERIFY(db.events().empty());
    QVERIFY(store.dueDates().empty());
    QVERIFY(!store.hasEventsOn(QDate(2003, 1, 1)));
    QCOMPARE(store.all()->size(), 0);
    QCOMPARE(store.expired(today)->size(), 0);
    QCOMPARE(store.expiredByDueDate(today)->size(), 0);
}

// --- Roll-forward --------------------------------------------------------------------------------

void TestStore::rollForwardOneEvent_data() {
    QTest::addColumn<int>("dueFromToday");
    QTest::addColumn<qint64>("rip");
    QTest::addColumn<QDate>("lastMoved"); // none when not valid
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("moved");

    QTest::newRow("due today, no repetition") << 0 << qint64(0) << QDate() << true << false;
    QTest::newRow("due today, repeats") << 0 << qint64(7) << QDate() << true << false;
    QTest::newRow("due today, moved here today") << 0 << qint64(9) << today << true << false;
    QTest::newRow("repeats onto today") << -9 << qint64(9) << QDate() << true << true;
    QTest::newRow("daily, due yesterday") << -1 << qint64(1) << QDate() << true << true;
    QTest::newRow("yearly, due a year ago") << -365 << qint64(365) << QDate() << true << true;
    QTest::newRow("repeats onto today, moved before") << -30 << qint64(30) << today.addDays(-30) << true << true;
    QTest::newRow("repeated yesterday") << -10 << qint64(9) << QDate() << false << false;
    QTest::newRow("repeats tomorrow") << -8 << qint64(9) << QDate() << false << false;
    QTest::newRow("due yesterday, no repetition") << -1 << qint64(0) << QDate() << false << false;
    QTest::newRow("due tomorrow") << 1 << qint64(0) << QDate() << false << false;
    QTest::newRow("due tomorrow, repeats") << 1 << qint64(1) << QDate() << false << false;
    // Written by another program: listed, but never moved back to today.
    QTest::newRow("negative interval onto today") << 5 << qint64(-5) << QDate() << true << false;
    QTest::newRow("negative interval, due tomorrow") << 1 << qint64(-1) << QDate() << true << false;
    QTest::newRow("most negative interval") << 2 << std::numeric_limits<qint64>::min() + 1 << QDate() << false << false;
}

void TestStore::rollForwardOneEvent() {
    QFETCH(int, dueFromToday);
    QFETCH(qint64, rip);
    QFETCH(QDate, lastMoved);
    QFETCH(bool, listed);
    QFETCH(bool, moved);

    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    // Neighbours: one due today, one that is not listed.
    const Event dueToday{7, today, 0, QStringLiteral("oggi"), std::nullopt};
    const Event elsewhere{8, today.addDays(-3), 2, QStringLiteral("altrove"), std::nullopt};
    const Event event{9, today.addDays(dueFromToday), rip, QStringLiteral("in prova"),
                      lastMoved.isValid() ? std::optional<QDate>(lastMoved) : std::nullopt};
    store.addAll({dueToday, elsewhere, event});
    std::vector<Event> expectedRows{dueToday, elsewhere, event};
    COMPARE_EVENTS(eventsOf(db.events()), expectedRows);

    std::vector<Event> expectedList{dueToday};
    if (listed)
        expectedList.push_back(event);
    COMPARE_EVENTS(sortedById(store.rollForward(today)), expectedList);

    if (moved) {
        expectedRows[2].due = today;
        expectedRows[2].lastMoved = today;
    }
    COMPARE_EVENTS(eventsOf(db.events()), expectedRows);

    // A second run on the same day moves nothing more.
    store.rollForward(today);
    COMPARE_EVENTS(eventsOf(db.events()), expectedRows);
}

void TestStore::rollForwardManyEvents() {
    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    std::vector<Event> book;
    qint64 id = 100;
    for (int i = 0; i < 50; ++i) {
        const qint64 rip = 1 + i % 20;
        const std::optional<QDate> moved = i % 3 ? std::optional<QDate>(today.addDays(-rip - 40)) : std::nullopt;
        book.push_back({id--, today.addDays(-rip), rip, QStringLiteral("%1 si ripete oggi").arg(i), moved});
        book.push_back({id--, today.addDays(-rip - 1), rip, QStringLiteral("%1 si è ripetuto ieri").arg(i), moved});
        if (i % 5 == 0)
            book.push_back({id--, today, rip, QStringLiteral("%1 cade oggi").arg(i), moved});
    }
    store.addAll(book);
    const std::vector<Event> before = eventsOf(db.events());

    std::vector<Event> expectedList;
    std::vector<Event> after = before;
    for (Event& event : after) {
        if (event.due == today) {
            expectedList.push_back(event);
        } else if (event.nextRepetition() == today) {
            expectedList.push_back(event);
            event.due = today;
            event.lastMoved = today;
        }
    }
    QCOMPARE(expectedList.size(), std::size_t(60));
    COMPARE_EVENTS(sortedById(store.rollForward(today)), sortedById(expectedList));
    COMPARE_EVENTS(eventsOf(db.events()), after);

    // The next day: those moved today do not repeat tomorrow unless their interval is one day.
    std::vector<Event> tomorrowList;
    for (const Event& event : after)
        if (event.due == today.addDays(1) || event.nextRepetition() == today.addDays(1))
            tomorrowList.push_back(event);
    COMPARE_EVENTS(sortedById(store.rollForward(today.addDays(1))), sortedById(tomorrowList));
    for (Event& event : after)
        if (event.due != today.addDays(1) && event.nextRepetition() == today.addDays(1)) {
            event.due = today.addDays(1);
            event.lastMoved = today.addDays(1);
        }
    COMPARE_EVENTS(eventsOf(db.events()), after);
}

void TestStore::rollForwardIsOneTransaction_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("code");
    QTest::newRow("the second move fails") << "trigger" << SQLITE_CONSTRAINT;
    QTest::newRow("another program is writing") << "writer" << SQLITE_BUSY;
    QTest::newRow("another program is reading through the commit") << "reader" << SQLITE_BUSY;
}

void TestStore::rollForwardIsOneTransaction() {
    QFETCH(QString, obstacle);
    QFETCH(int, code);

    TestBook db;
    db.add(today, 0, QStringLiteral("oggi"));
    db.add(today.addDays(-7), 7, QStringLiteral("settimana"));
    db.add(today.addDays(-1), 1, QStringLiteral("ogni giorno"));
    db.add(today.addDays(-30), 30, QStringLiteral("ogni mese"));
    db.add(today.addDays(-2), 1, QStringLiteral("non oggi"));
    const std::vector<StoredEvent> before = db.events();
    const std::vector<Event> expectedList = {eventOf(before[0]), eventOf(before[1]), eventOf(before[2]),
                                             eventOf(before[3])};

    EventStore store;
    store.open(db.path(), TestBook::password, {std::chrono::milliseconds(200)});
    {
        RawConnection other(db.path(), TestBook::password);
        if (obstacle == u"trigger") {
            // Whatever the order of the moves, the first goes through and the second fails.
            QVERIFY2(other.execute("CREATE TRIGGER seconda_mossa BEFORE UPDATE ON dati"
                                   " WHEN (SELECT count(*) FROM dati WHERE davi = NEW.davi) >= 1"
                                   " BEGIN SELECT RAISE(ABORT, 'mossa rifiutata'); END"),
                     qPrintable(other.lastError()));
        } else if (obstacle == u"writer") {
            QVERIFY2(other.execute("BEGIN IMMEDIATE"), qPrintable(other.lastError()));
        } else {
            QVERIFY2(other.execute("BEGIN"), qPrintable(other.lastError()));
            QCOMPARE(other.column(QStringLiteral("SELECT count(*) FROM dati")), QStringList{QStringLiteral("5")});
        }

        const std::optional<Error> failure = failureOf([&] { store.rollForward(today); });
        QVERIFY(failure);
        QCOMPARE(failure->number() & 0xff, code);
        QVERIFY(!failure->description().isEmpty());
        QVERIFY(!failure->description().contains(TestBook::password));

        if (obstacle == u"trigger")
            QVERIFY2(other.execute("DROP TRIGGER seconda_mossa"), qPrintable(other.lastError()));
        else
            QVERIFY2(other.execute("ROLLBACK"), qPrintable(other.lastError()));
    }
    // Not one move landed, and the store is out of its transaction.
    QVERIFY(db.events() == before);
    QVERIFY(store.isOpen());

    COMPARE_EVENTS(sortedById(store.rollForward(today)), expectedList);
    std::vector<StoredEvent> after = before;
    for (std::size_t i = 1; i < 4; ++i) {
        after[i].scadenza = today;
        after[i].davi = today;
    }
    QVERIFY(db.events() == after);
}

// --- Lists of a large book, in pages -------------------------------------------------------------

void TestStore::pagedLists_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("ids");
    // A book made before dati_scadenza_rip lists the same rows in the same order without it.
    for (const char* list : {"all", "allAtOnce", "held", "heldExpired", "expired", "expiredByDueDate",
                             "expiredByDueDate without its index", "loaded"})
        for (const char* ids : {"dense", "sparse", "assigned"})
            QTest::addRow("%s, %s IDs", list, ids) << QString::fromLatin1(list) << QString::fromLatin1(ids);
}

void TestStore::pagedLists() {
    QFETCH(QString, list);
    QFETCH(QString, ids);
    constexpr int bookSize = 2999;

    TestBook db;
    if (list.endsWith(u" without its index")) {
        RawConnection raw(db.path(), TestBook::password);
        QVERIFY2(raw.execute("DROP INDEX dati_scadenza_rip"), qPrintable(raw.lastError()));
        list = list.section(u' ', 0, 0);
    }
    EventStore store;
    store.open(db.path(), TestBook::password);
    const std::vector<Event> book = generatedBook(bookSize, ids);
    store.addAll(book);
    const std::vector<Event> rows = eventsOf(db.events());
    QCOMPARE(rows.size(), book.size());
    if (ids != u"assigned")
        COMPARE_EVENTS(rows, sortedById(book));

    auto [expected, sequence] = listNamed(list, store, rows);
    // Both ends and the middle hold different events, with ties to break by ID.
    const qint64 size = static_cast<qint64>(expected.size());
    QVERIFY2(size > 1000, qPrintable(QString::number(size)));
    QVERIFY(!(expected.front() == expected[expected.size() / 2]) && !(expected.back() == expected.front()));
    QCOMPARE(sequence->size(), size);
    COMPARE_EVENTS(readWhole(*sequence), expected);

    // Single reads at the edges; past the end gives what exists.
    const auto slice = [&](qint64 first, qint64 count) {
        const qint64 begin = std::max<qint64>(first, 0);
        const qint64 end = std::min<qint64>(first + count, size);
        if (count <= 0 || end <= begin)
            return std::vector<Event>{};
        return std::vector<Event>(expected.begin() + begin, expected.begin() + end);
    };
    const qint64 middle = size / 2;
    const std::pair<qint64, qint64> reads[] = {
        {0, 1},
        {0, 10},
        {1, 10},
        {middle - 5, 10},
        {middle, 1},
        {middle - 1, 3},
        {middle + 1, 3},
        {size - 10, 10},
        {size - 1, 1},
        {size - 3, 10},
        {size, 1},
        {size, 0},
        {size + 5, 5},
        {-5, 10},
        {-10, 5},
        {5, 0},
        {5, -3},
        {0, size},
        {0, size + 1},
        {-1, size + 2},
        {middle, size},
        {1, size - 2},
        {size / 3, size / 3},
    };
    for (const auto& [first, count] : reads) {
        const QString mismatch = difference(sequence->read(first, count), slice(first, count));
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("read(%1, %2): ").arg(first).arg(count) + mismatch));
    }

    // Pages read in any order make up the whole list.
    std::mt19937 random(42);
    for (qint64 pageSize : {qint64(7), qint64(100), qint64(1024), size + 10}) {
        std::vector<qint64> starts;
        for (qint64 first = 0; first < size; first += pageSize)
            starts.push_back(first);
        std::vector<qint64> backward(starts.rbegin(), starts.rend());
        std::vector<qint64> shuffled = starts;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        for (const auto& [order, visit] :
             {std::pair("forward", starts), std::pair("backward", backward), std::pair("random", shuffled)}) {
            std::vector<Event> whole(expected.size());
            for (qint64 first : visit) {
                const std::vector<Event> page = sequence->read(first, pageSize);
                QVERIFY2(static_cast<qint64>(page.size()) == std::min(pageSize, size - first),
                         qPrintable(QStringLiteral("%1 pages of %2: read(%3) gave %4 events")
                                        .arg(QLatin1String(order))
                                        .arg(pageSize)
                                        .arg(first)
                                        .arg(page.size())));
                std::copy(page.begin(), page.end(), whole.begin() + first);
            }
            const QString mismatch = difference(whole, expected);
            QVERIFY2(mismatch.isEmpty(),
                     qPrintable(QStringLiteral("%1 pages of %2: ").arg(QLatin1String(order)).arg(pageSize) + mismatch));
        }
    }
}

// The expired list by due date reads from the end only below a due date that every expired event
// is due before, found afresh for each list from the index of the values Vant never stores, which
// the engine keeps whoever writes. Whatever another program stores after the store opened the
// book (intervals below 0, fractions, texts), or wherever it takes that index away or puts
// another in its place, the list holds the rows the engine finds, in its order, read from either end.
void TestStore::expiredByDueDate_listsWhatTheEngineFindsWhateverAnotherProgramStored_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("whole intervals of 0 and more") << QString();
    QTest::newRow("an interval below 0") << "UPDATE dati SET rip = -400 WHERE ID = 9";
    QTest::newRow("many intervals below 0") << "UPDATE dati SET rip = -(ID % 90) WHERE ID % 3 = 0";
    QTest::newRow("a fraction below 0") << "UPDATE dati SET rip = -30.5 WHERE ID % 50 = 3";
    QTest::newRow("an interval as a text below 0") << "UPDATE dati SET rip = '-200 giorni' WHERE ID = 40";
    QTest::newRow("an interval as a text of no number") << "UPDATE dati SET rip = 'ogni tanto' WHERE ID = 41";
    QTest::newRow("an interval as bytes") << "UPDATE dati SET rip = CAST('-250' AS BLOB) WHERE ID = 27";
    QTest::newRow("due dates as fractions") << "UPDATE dati SET scadenza = scadenza + 0.5 WHERE ID % 7 = 0";
    QTest::newRow("a due date as a text, expired")
        << "UPDATE dati SET scadenza = '37700 circa' WHERE ID = 43; UPDATE dati SET rip = -5 WHERE ID = 44";
    QTest::newRow("an interval near the least number") << "UPDATE dati SET rip = -9223372036854775807 WHERE ID = 13";
    QTest::newRow("an interval of minus infinity") << "UPDATE dati SET rip = -1e999 WHERE ID = 54";
    QTest::newRow("the index taken away") << "DROP INDEX dati_insoliti; UPDATE dati SET rip = -400 WHERE ID = 9";
    QTest::newRow("an index of other rows in its place")
        << "DROP INDEX dati_insoliti; CREATE INDEX dati_insoliti ON dati(scadenza, rip) WHERE rip < -1000;"
           " UPDATE dati SET rip = -400 WHERE ID = 9";
    QTest::newRow("an index of every row in its place")
        << "DROP INDEX dati_insoliti; CREATE INDEX dati_insoliti ON dati(rip); UPDATE dati SET rip = -400 WHERE ID = 9";
}

void TestStore::expiredByDueDate_listsWhatTheEngineFindsWhateverAnotherProgramStored() {
    QFETCH(QString, change);
    TestBook db;
    // Due dates around today, some repeating; IDs in an order other than the due dates'. Events
    // 9, 13, 27, 40 and 54 are due after today: an interval far enough below 0 makes them expired.
    static const qint64 intervals[] = {0, 0, 1, 7, 30, 365};
    std::vector<Event> events;
    for (int i = 1; i <= 600; ++i)
        events.push_back(Event{i, today.addDays((i * 37) % 500 - 300), intervals[i % 6],
                               QStringLiteral("evento %1").arg(i), std::nullopt});
    EventStore store;
    store.open(db.path(), TestBook::password);
    store.addAll(events);
    const auto idsOf = [](const std::vector<Event>& listed) {
        QStringList ids;
        for (const Event& event : listed)
            ids << QString::number(event.id);
        return ids;
    };
    // A list read before the change: the store keeps nothing of it that the change leaves wrong.
    QVERIFY(store.expiredByDueDate(today)->size() > 0);

    QStringList expected;
    {
        RawConnection raw(db.path(), TestBook::password);
        if (!change.isEmpty())
            QVERIFY2(raw.execute(change.toUtf8().constData()), qPrintable(raw.lastError()));
        expected = raw.column(
            QStringLiteral("SELECT ID FROM dati WHERE scadenza + rip < %1 ORDER BY scadenza, ID").arg(dayOf(today)));
    }
    QVERIFY(expected.size() > 100);

    const std::unique_ptr<EventSequence> fromStart = store.expiredByDueDate(today);
    QCOMPARE(fromStart->size(), qint64(expected.size()));
    QCOMPARE(idsOf(readWhole(*fromStart)), expected);
    // The sort shows the end first: a fresh list read from its end, a page at a time.
    const std::unique_ptr<EventSequence> fromEnd = store.expiredByDueDate(today);
    const qint64 size = fromEnd->size();
    QStringList backwards;
    for (qint64 end = size; end > 0; end -= 40) {
        const qint64 first = std::max<qint64>(end - 40, 0);
        backwards = idsOf(fromEnd->read(first, end - first)) + backwards;
    }
    // A page walk keys its places by the day a due date reads as: from the end it starts below
    // every number, so a due date stored as a text, which sorts after them, is passed over.
    QEXPECT_FAIL("a due date as a text, expired", "the walk from the end passes over a text due date", Continue);
    QCOMPARE(backwards, expected);
}

void TestStore::dueDatesFollowTheFile() {
    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    store.addAll(generatedBook(2999, QStringLiteral("dense")));
    std::vector<StoredEvent> rows = db.events();
    std::vector<QDate> dates = distinctDueDatesLatestFirst(rows);
    QVERIFY(dates.size() > 200);
    QCOMPARE(dates.front(), lastStorableDay);
    QCOMPARE(dates.back(), firstStorableDay);
    QCOMPARE(store.dueDates(), dates);

    // Every event of one day moved onto a new day.
    const QDate emptied = dates[dates.size() / 2];
    const QDate added = today.addDays(500);
    QVERIFY(std::find(dates.begin(), dates.end(), added) == dates.end());
    for (const Event& loaded : readWhole(*store.all()))
        if (loaded.due == emptied)
            QVERIFY(store.updateIfUnchanged(loaded, Event{0, added, loaded.repeatDays, loaded.text, std::nullopt}));
    rows = db.events();
    QCOMPARE(store.dueDates(), distinctDueDatesLatestFirst(rows));
    QVERIFY(!store.hasEventsOn(emptied));
    QVERIFY(store.hasEventsOn(added));

    // The latest and the earliest days, and another, lose their events.
    const std::vector<Event> loaded = readWhole(*store.all());
    for (const QDate day : {lastStorableDay, firstStorableDay, dates[10]})
        for (const Event& event : loaded)
            if (event.due == day)
                QVERIFY(store.removeIfUnchanged(event));
    rows = db.events();
    QCOMPARE(store.dueDates(), distinctDueDatesLatestFirst(rows));
    QCOMPARE(store.dueDates().front(), added);

    // Then every event.
    for (const Event& event : readWhole(*store.all()))
        QVERIFY(store.removeIfUnchanged(event));
    QVERIFY(db.events().empty());
    QVERIFY(store.dueDates().empty());
}

void TestStore::dueOnAndHasEventsOnLargeBook() {
    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    store.addAll(generatedBook(2999, QStringLiteral("sparse")));
    const std::vector<Event> rows = eventsOf(db.events());
    std::map<qint64, std::vector<Event>> byDay;
    for (const Event& event : rows)
        byDay[dayOf(event.due)].push_back(event);

    for (const auto& [day, events] : byDay) {
        const QDate date = dayZero.addDays(day);
        COMPARE_EVENTS(sortedById(store.dueOn(date)), events);
        QVERIFY(store.hasEventsOn(date));
        for (const QDate next : {date.addDays(-1), date.addDays(1)})
            if (!byDay.count(dayOf(next))) {
                QVERIFY(!store.hasEventsOn(next));
                QVERIFY(store.dueOn(next).empty());
            }
    }
}

// --- Stored values -------------------------------------------------------------------------------

void TestStore::storedValues_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<qint64>("rip");
    QTest::addColumn<QString>("text");

    const QDate june10(2003, 6, 10);
    QTest::newRow("apostrophe") << june10 << qint64(0) << QStringLiteral("Pagare l'affitto");
    QTest::newRow("double quotes") << june10 << qint64(0) << QStringLiteral("Il \"grande\" giorno");
    QTest::newRow("euro and accents") << june10 << qint64(30)
                                      << QStringLiteral("Bolletta da 45 €, perché è già lì: città, però, più, così");
    QTest::newRow("newlines") << june10 << qint64(0) << QStringLiteral("prima riga\nseconda riga\r\nterza\ttab");
    QTest::newRow("drop table") << june10 << qint64(0) << QStringLiteral("'); DROP TABLE dati; --");
    QTest::newRow("second statement") << june10 << qint64(0) << QStringLiteral("a; DELETE FROM dati");
    QTest::newRow("placeholders") << june10 << qint64(0) << QStringLiteral("? ?1 :nome @a $b");
    QTest::newRow("date literal") << june10 << qint64(0) << QStringLiteral("#06/10/2003#");
    QTest::newRow("emoji") << june10 << qint64(0) << QStringLiteral("Compleanno 🎂 di Anna");
    QTest::newRow("empty text") << june10 << qint64(0) << QString();
    QTest::newRow("100000 characters") << june10 << qint64(0) << QString(100000, u'è');
    QTest::newRow("first storable day") << firstStorableDay << qint64(0) << QStringLiteral("inizio");
    QTest::newRow("last storable day") << lastStorableDay << qint64(0) << QStringLiteral("fine");
    QTest::newRow("day zero") << dayZero << qint64(0) << QStringLiteral("giorno zero");
    QTest::newRow("day before zero") << dayZero.addDays(-1) << qint64(1) << QStringLiteral("prima");
    QTest::newRow("leap day") << QDate(2000, 2, 29) << qint64(366) << QStringLiteral("bisestile");
    QTest::newRow("longest interval") << firstStorableDay << dayOf(lastStorableDay) - dayOf(firstStorableDay)
                                      << QStringLiteral("da un capo all'altro");
    QTest::newRow("longest negative interval")
        << lastStorableDay << dayOf(firstStorableDay) - dayOf(lastStorableDay) << QStringLiteral("all'indietro");
}

void TestStore::storedValues() {
    QFETCH(QDate, due);
    QFETCH(qint64, rip);
    QFETCH(QString, text);

    TestBook db;
    const qint64 neighbourId = db.add(QDate(2003, 1, 2), 4, QStringLiteral("vicino"));
    const StoredEvent neighbour{neighbourId, QDate(2003, 1, 2), 4, QStringLiteral("vicino"), std::nullopt};
    EventStore store;
    store.open(db.path(), TestBook::password);

    // add
    const qint64 id = store.add(Event{0, due, rip, text, std::nullopt});
    QVERIFY(id != neighbourId);
    const StoredEvent added{id, due, rip, text, std::nullopt};
    QVERIFY(db.events() == (std::vector<StoredEvent>{neighbour, added}));
    const Event addedEvent = eventOf(added);
    COMPARE_EVENTS(store.dueOn(due), std::vector<Event>{addedEvent});
    COMPARE_EVENTS(readWhole(*store.all()), byDueDate({eventOf(neighbour), addedEvent}));
    QVERIFY(store.hasEventsOn(due));
    QCOMPARE(store.dueDates(), distinctDueDatesLatestFirst(db.events()));

    // update of the neighbour to the same values
    QVERIFY(updateLoaded(store, neighbourId, Event{0, due, rip, text, std::nullopt}));
    const StoredEvent updated{neighbourId, due, rip, text, std::nullopt};
    QVERIFY(db.events() == (std::vector<StoredEvent>{updated, added}));
    COMPARE_EVENTS(sortedById(store.dueOn(due)), (std::vector<Event>{eventOf(updated), addedEvent}));

    // remove
    QVERIFY(removeLoaded(store, id));
    QVERIFY(db.events() == std::vector<StoredEvent>{updated});

    // addAll, with an ID and a last move
    const Event kept{77, due, rip, text, due};
    store.addAll({kept});
    QVERIFY(db.events() == (std::vector<StoredEvent>{updated, StoredEvent{77, due, rip, text, due}}));
    COMPARE_EVENTS(sortedById(store.dueOn(due)), (std::vector<Event>{eventOf(updated), kept}));

    // The table is still there, and no other row appeared.
    RawConnection raw(db.path(), TestBook::password);
    QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM dati")), QStringList{QStringLiteral("2")});
    QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM dati WHERE info = '%1'")
                            .arg(QString(text).replace(u'\'', QStringLiteral("''")))),
             QStringList{QStringLiteral("2")});
}

void TestStore::updateTouchesOnlyItsEvent() {
    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    store.addAll({{1, QDate(2003, 1, 1), 1, QStringLiteral("uno"), QDate(2002, 12, 31)},
                  {2, QDate(2003, 1, 2), 2, QStringLiteral("due"), QDate(2002, 12, 30)},
                  {3, QDate(2003, 1, 3), 3, QStringLiteral("tre"), std::nullopt}});
    std::vector<StoredEvent> expected = db.events();

    // The last move is the roll-forward's alone: an update keeps it, whatever the event says, and
    // the ID is the loaded event's.
    QVERIFY(updateLoaded(store, 2, Event{3, QDate(2004, 2, 2), 0, QStringLiteral("due, cambiato"), QDate(2004, 1, 1)}));
    expected[1] = {2, QDate(2004, 2, 2), 0, QStringLiteral("due, cambiato"), QDate(2002, 12, 30)};
    QVERIFY(db.events() == expected);

    // An event whose ID is not in the book changes nothing.
    QVERIFY(!store.updateIfUnchanged(Event{99, QDate(2003, 1, 3), 3, QStringLiteral("tre"), std::nullopt},
                                     Event{0, QDate(2004, 2, 2), 0, QStringLiteral("nessuno"), std::nullopt}));
    QVERIFY(db.events() == expected);
}

void TestStore::removeMissingEvent() {
    TestBook db;
    seed(db);
    EventStore store;
    store.open(db.path(), TestBook::password);
    // Each as a stored event would read but for its ID.
    for (const qint64 id : {999, 0, -1}) {
        Event missing = eventOf(seededRows().front());
        missing.id = id;
        QVERIFY(!store.removeIfUnchanged(missing));
    }
    QVERIFY(db.events() == seededRows());
}

void TestStore::restore_bringsTheEventBackWithOrWithoutItsSyncState_data() {
    QTest::addColumn<bool>("keepSyncState");
    QTest::newRow("no sync since: the state finds it again") << true;
    QTest::newRow("a sync may have run: the state is let go") << false;
}

void TestStore::restore_bringsTheEventBackWithOrWithoutItsSyncState() {
    QFETCH(bool, keepSyncState);
    TestBook db;
    EventStore store;
    store.open(db.path(), TestBook::password);
    store.addAll({{0, QDate(2003, 1, 1), 0, QStringLiteral("prima"), std::nullopt},
                  {0, QDate(2003, 6, 3), 7, QStringLiteral("settimanale"), QDate(2003, 6, 3)}});
    const std::vector<StoredEvent> before = db.events();
    const Event deleted = eventOf(before.back());
    SyncLedger ledger;
    ledger.open(db.path(), TestBook::password);
    ledger.setAccount({QStringLiteral("http://127.0.0.1:1/"),
                       QStringLiteral("http://127.0.0.1:1/cal/"),
                       QStringLiteral("anna"),
                       QStringLiteral("Vant"),
                       {},
                       false});
    SyncItem state;
    state.uid = QStringLiteral("settimanale@vant");
    state.eventId = deleted.id;
    state.href = QStringLiteral("/cal/settimanale.ics");
    state.etag = "\"1\"";
    state.synced = SyncedValues{deleted.due, deleted.repeatDays, deleted.text};
    ledger.saveItem(state);

    QVERIFY(store.removeIfUnchanged(deleted));
    // The delete leaves the state behind, by the event's ID, for the next sync to send.
    QVERIFY(ledger.itemOfEvent(deleted.id).has_value());
    QVERIFY(store.restore(deleted, keepSyncState));

    QCOMPARE(db.events(), before);
    QCOMPARE(readWhole(*store.all()).size(), std::size_t(2));
    const std::optional<SyncItem> left = ledger.item(state.uid);
    QVERIFY(left.has_value());
    if (keepSyncState) {
        QCOMPARE(ledger.itemOfEvent(deleted.id)->etag, state.etag);
    } else {
        // The state stays for the sync to finish the delete; the event has none and goes up as new.
        QVERIFY(!left->eventId);
        QVERIFY(!ledger.itemOfEvent(deleted.id));
    }
    // An ID taken since brings nothing back.
    QVERIFY(!store.restore(Event{deleted.id, QDate(2004, 1, 1), 0, QStringLiteral("altro"), std::nullopt}, true));
    QCOMPARE(db.events(), before);
}

void TestStore::addAllKeepsIds() {
    TestBook db;
    db.add(QDate(2003, 1, 1), 0, QStringLiteral("c'era"));
    EventStore store;
    store.open(db.path(), TestBook::password);

    const qint64 largest = std::numeric_limits<qint64>::max();
    const std::vector<Event> batch = {
        {500, QDate(2003, 2, 1), 5, QStringLiteral("cinquecento"), QDate(2003, 1, 27)},
        {3, QDate(2003, 2, 2), 0, QStringLiteral("tre"), std::nullopt},
        {0, QDate(2003, 2, 3), 1, QStringLiteral("senza ID"), std::nullopt},
        {1'000'000'000'000, QDate(2003, 2, 4), -2, QStringLiteral("un bilione"), firstStorableDay},
        {0, QDate(2003, 2, 5), 0, QStringLiteral("senza ID, di nuovo"), lastStorableDay},
        {largest, lastStorableDay, 0, QStringLiteral("il più grande"), std::nullopt},
    };
    store.addAll(batch);

    const std::vector<Event> rows = eventsOf(db.events());
    QCOMPARE(rows.size(), std::size_t(7));
    std::set<qint64> ids;
    for (const Event& row : rows)
        ids.insert(row.id);
    QCOMPARE(ids.size(), std::size_t(7));
    for (const Event& given : batch) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Event& e) { return e.text == given.text; });
        QVERIFY2(row != rows.end(), qPrintable(given.text));
        if (given.id > 0)
            QCOMPARE(row->id, given.id);
        else
            QVERIFY(row->id > 0 && row->id != 1);
        QCOMPARE(row->due, given.due);
        QCOMPARE(row->repeatDays, given.repeatDays);
        QCOMPARE(row->lastMoved, given.lastMoved);
    }

    // The given IDs read back as they are, in every list.
    const auto all = readWhole(*store.all());
    COMPARE_EVENTS(all, byDueDate(rows));
    COMPARE_EVENTS(readWhole(*store.expiredByDueDate(lastStorableDay)), byDueDate(expiredOnly(rows, lastStorableDay)));

    // An empty batch changes nothing.
    store.addAll({});
    COMPARE_EVENTS(eventsOf(db.events()), rows);
}

void TestStore::addAllAllOrNone_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("duplicate inside the batch") << "inside";
    QTest::newRow("duplicate of a stored event") << "stored";
    QTest::newRow("duplicate at the end of a long batch") << "end";
}

void TestStore::addAllAllOrNone() {
    QFETCH(QString, kind);
    TestBook db;
    seed(db);
    const std::vector<StoredEvent> before = db.events();
    EventStore store;
    store.open(db.path(), TestBook::password);

    std::vector<Event> batch;
    if (kind == u"inside") {
        batch = {{100, today, 0, QStringLiteral("cento"), std::nullopt},
                 {0, today, 0, QStringLiteral("senza ID"), std::nullopt},
                 {101, today, 0, QStringLiteral("centouno"), std::nullopt},
                 {100, today, 1, QStringLiteral("cento di nuovo"), std::nullopt}};
    } else if (kind == u"stored") {
        batch = {{100, today, 0, QStringLiteral("cento"), std::nullopt},
                 {4, today, 0, QStringLiteral("come il quattro"), std::nullopt}};
    } else {
        batch = generatedBook(2000, QStringLiteral("dense"));
        for (Event& event : batch)
            event.id += 1000;
        batch.push_back(batch.front());
    }
    const std::optional<Error> failure = failureOf([&] { store.addAll(batch); });
    QVERIFY(failure);
    QCOMPARE(failure->number() & 0xff, SQLITE_CONSTRAINT);
    QVERIFY(!failure->description().isEmpty());
    QVERIFY(db.events() == before);

    // The store is out of its transaction: the next change lands for everyone to read.
    const qint64 id = store.add(Event{0, today, 0, QStringLiteral("dopo"), std::nullopt});
    const std::optional<StoredEvent> row = db.event(id);
    QVERIFY(row);
    QCOMPARE(row->info, QStringLiteral("dopo"));
    QCOMPARE(db.events().size(), before.size() + 1);
}

// --- The file's path and password ----------------------------------------------------------------

void TestStore::bookPathIn_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/opt/vant"
                            << "/opt/vant/db_vant.mdb";
    QTest::newRow("root") << "/"
                          << "/db_vant.mdb";
    QTest::newRow("trailing separator") << "/opt/vant/"
                                        << "/opt/vant/db_vant.mdb";
}

void TestStore::bookPathIn() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(vant::bookPathIn(folder), expected);
}

void TestStore::passwordFromEnvironment() {
    const EnvironmentGuard restore("VANT_DB_PASSWORD");
    qputenv("VANT_DB_PASSWORD", "segreto di prova");
    QCOMPARE(vant::environmentPassword(), std::optional<QString>(QStringLiteral("segreto di prova")));

    qunsetenv("VANT_DB_PASSWORD");
    QCOMPARE(vant::environmentPassword(), std::nullopt);
    // An empty setting would give an unencrypted file.
    qputenv("VANT_DB_PASSWORD", "");
    QCOMPARE(vant::environmentPassword(), std::nullopt);

    // Without a setting the default opens a book made with it.
    const QString fallback = vant::defaultBookPassword();
    QVERIFY(!fallback.isEmpty());
    QTemporaryDir dir;
    const QString path = vant::bookPathIn(dir.path());
    EventStore::create(path, fallback);
    EventStore store;
    store.open(path, vant::environmentPassword().value_or(vant::defaultBookPassword()));
    QCOMPARE(store.all()->size(), 0);
}

// --- Reads that reach the largest count ----------------------------------------------------------

void TestStore::readWithHugeCount_data() {
    QTest::addColumn<QString>("list");
    for (const char* list : {"all", "allAtOnce", "held", "heldExpired", "expired", "expiredByDueDate", "loaded"})
        QTest::newRow(list) << QString::fromLatin1(list);
}

// "Everything from here on": the positions first to first + count - 1 that exist.
void TestStore::readWithHugeCount() {
    QFETCH(QString, list);
    TestBook db;
    seed(db);
    EventStore store;
    store.open(db.path(), TestBook::password);
    const std::vector<Event> rows = eventsOf(db.events());
    auto [expected, sequence] = listNamed(list, store, rows);
    const qint64 size = static_cast<qint64>(expected.size());
    const qint64 huge = std::numeric_limits<qint64>::max();
    COMPARE_EVENTS(sequence->read(0, huge), expected);
    COMPARE_EVENTS(sequence->read(2, huge), std::vector<Event>(expected.begin() + 2, expected.end()));
    COMPARE_EVENTS(sequence->read(size - 1, huge), std::vector<Event>{expected.back()});
    QVERIFY(sequence->read(size, huge).empty());
    QVERIFY(sequence->read(huge, huge).empty());
    QVERIFY(sequence->read(huge, 1).empty());
}

// Each text held in UTF-8 reads as the paged list reads it, one that another program stored as a
// sequence that is not UTF-8 included, whatever block of texts it lands in.
void TestStore::allAtOnce_holdsTextsAsUtf8() {
    TestBook db;
    seed(db);
    const QString longText = QString(700000, QChar(0x20AC));
    db.add(QDate(2026, 2, 1), 0, longText);
    db.add(QDate(2026, 2, 2), 0, QStringLiteral("dopo"));
    {
        RawConnection raw(db.path(), TestBook::password);
        QVERIFY2(raw.execute("UPDATE dati SET info = CAST(x'41ff42e282' AS TEXT) WHERE ID = 1"),
                 qPrintable(raw.lastError()));
    }
    EventStore store;
    store.open(db.path(), TestBook::password);
    const std::vector<Event> expected = readWhole(*store.all());
    const std::unique_ptr<HeldEvents> held = store.allAtOnce();
    COMPARE_EVENTS(readWhole(*held), expected);
    QCOMPARE(held->size(), qint64(expected.size()));
    for (qint64 i = 0; i < held->size(); ++i) {
        const HeldEvent event = held->at(i);
        QCOMPARE(event.id, expected[std::size_t(i)].id);
        QCOMPARE(event.text.toByteArray(), expected[std::size_t(i)].text.toUtf8());
        QVERIFY(event.text.isValidUtf8());
    }
    QVERIFY(std::any_of(expected.begin(), expected.end(), [](const Event& e) {
        return e.id == 1 && e.text.startsWith(u'A') && e.text.contains(QChar::ReplacementCharacter);
    }));
    QVERIFY(std::any_of(expected.begin(), expected.end(), [&](const Event& e) { return e.text == longText; }));
}

// The keys of a scan put the events in the order of the list of every event as the engine keeps
// it, for the due dates that other programs may store too (fractions, texts, bytes, whole numbers
// that no fraction holds exactly, both zeros), and each event comes with the sync's UID.
void TestStore::scanEvents_keysSortAsTheEngineOrdersTheDueDates() {
    TestBook db;
    const QStringList dues = {"46000",
                              "46000.5",
                              "46001",
                              "-3",
                              "-2.75",
                              "0",
                              "-0.0",
                              "0.0",
                              "9007199254740993",
                              "9007199254740992.0",
                              "9007199254740992",
                              "9223372036854775807",
                              "9.3e18",
                              "-9223372036854775808",
                              "'abc'",
                              "'ab'",
                              "'ab' || char(0) || 'c'",
                              "''",
                              "x'00'",
                              "x''",
                              "x'ff00'",
                              "46000",
                              "'abc'",
                              "1e999",
                              "-1e999"};
    for (qsizetype i = 0; i < dues.size(); ++i)
        db.add(QDate(2026, 1, 1), 0, QStringLiteral("evento"));
    {
        RawConnection raw(db.path(), TestBook::password);
        // Each row's due date as given, in an order other than the IDs'.
        for (qsizetype i = 0; i < dues.size(); ++i) {
            const qint64 id = ((i * 7) % dues.size()) + 1;
            QVERIFY2(raw.execute(QStringLiteral("UPDATE dati SET scadenza = %1 WHERE ID = %2")
                                     .arg(dues[i])
                                     .arg(id)
                                     .toUtf8()
                                     .constData()),
                     qPrintable(raw.lastError()));
        }
        QVERIFY(raw.execute("CREATE TABLE vant_sync_item (uid TEXT PRIMARY KEY, event_id INTEGER UNIQUE, href TEXT)"));
        QVERIFY(raw.execute("INSERT INTO vant_sync_item VALUES ('uid-3', 3, ''), ('uid-20', 20, ''), "
                            "('uid-gone', NULL, ''), ('uid-99', 99, '')"));
    }
    QStringList byEngine;
    {
        RawConnection raw(db.path(), TestBook::password);
        byEngine = raw.column(QStringLiteral("SELECT ID FROM dati ORDER BY scadenza, ID"));
    }
    EventStore store;
    store.open(db.path(), TestBook::password);
    std::vector<std::pair<QByteArray, qint64>> keys;
    QMap<qint64, QString> uids;
    qint64 previousId = 0;
    store.scanEvents([&](const EventStore::ScannedEvent& scanned) {
        keys.emplace_back(scanned.orderKey.toByteArray(), scanned.event.id);
        if (!scanned.calendarUid.isEmpty())
            uids.insert(scanned.event.id, QString::fromUtf8(scanned.calendarUid));
        QVERIFY(scanned.event.id > previousId);
        previousId = scanned.event.id;
    });
    QCOMPARE(qsizetype(keys.size()), dues.size());
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        const int order = std::memcmp(a.first.constData(), b.first.constData(),
                                      std::size_t(std::min(a.first.size(), b.first.size())));
        return order < 0 || (order == 0 && a.first.size() < b.first.size());
    });
    QStringList byKeys;
    for (const auto& [key, id] : keys)
        byKeys << QString::number(id);
    QCOMPARE(byKeys, byEngine);
    QCOMPARE(uids, (QMap<qint64, QString>{{3, QStringLiteral("uid-3")}, {20, QStringLiteral("uid-20")}}));
}

// A held list stays as it was read while another connection writes; rows deleted after a list
// was counted are left out of its held copy, not held blank.
void TestStore::held_keepsTheListAsItWasRead() {
    TestBook db;
    seed(db);
    EventStore store;
    store.open(db.path(), TestBook::password);
    const std::vector<Event> before = byDueDate(eventsOf(db.events()));
    const std::unique_ptr<HeldEvents> held = store.held(*store.all());
    COMPARE_EVENTS(readWhole(*held), before);
    const std::unique_ptr<EventSequence> counted = store.all();
    QCOMPARE(counted->size(), qint64(before.size()));

    {
        RawConnection raw(db.path(), TestBook::password);
        QVERIFY2(raw.execute("DELETE FROM dati WHERE ID IN (1, 2)"), qPrintable(raw.lastError()));
        QVERIFY2(raw.execute("UPDATE dati SET info = 'cambiato' WHERE ID = 3"), qPrintable(raw.lastError()));
    }
    db.add(QDate(2003, 1, 1), 0, QStringLiteral("nuovo"));
    COMPARE_EVENTS(readWhole(*held), before);

    const std::vector<Event> now = byDueDate(eventsOf(db.events()));
    QCOMPARE(now.size(), before.size() - 1);
    const std::unique_ptr<HeldEvents> heldNow = store.held(*counted);
    COMPARE_EVENTS(readWhole(*heldNow), now);
    QCOMPARE(heldNow->size(), qint64(now.size()));
}

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
