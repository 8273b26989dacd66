// The two-way sync of a book with a real calendar server: first syncs each way, changes on each
// side, conflicts, the server's recurrences, and failures that must change nothing.
#include "store/database.h"
#include "store/event_store.h"
#include "store/sync_ledger.h"
#include "support/calendar_server.h"
#include "support/faulty_proxy.h"
#include "support/files.h"
#include "support/other_device.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "sync/caldav_client.h"
#include "sync/calendar_mapping.h"
#include "sync/calendar_sync.h"
#include "sync/event_calendar_writer.h"
#include "sync/sync_failure.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
#include <algorithm>
#include <memory>

using namespace vant;
using namespace vant::test;

namespace {

const QDate today(2026, 3, 10);
const QDateTime now(today, QTime(9, 0), Qt::UTC);

// A server's own event: all-day on day, with more lines (RRULE, VALARM…) put in as they are.
QByteArray serverEvent(const QString& uid, QDate day, const QString& summary, const QByteArray& more = {}) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid.toUtf8() +
           "\r\nDTSTAMP:20260101T120000Z\r\nDTSTART;VALUE=DATE:" + day.toString(u"yyyyMMdd").toUtf8() +
           "\r\nSUMMARY:" + summary.toUtf8() + "\r\n" + more + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A server started for one test; the test ends when it does not start.
#define START_SERVER(name, kind)                                                                                       \
    CalendarServer name(kind);                                                                                         \
    QVERIFY2(name.start(), qPrintable(name.log()));                                                                    \
    OtherDevice device(name.calendarUrl(), name.user(), name.password())

// Every resource of the calendar with its body.
std::map<QString, QByteArray> everything(OtherDevice& device) {
    std::map<QString, QByteArray> all;
    for (const auto& [href, etag] : device.list())
        all.emplace(href, device.get(href).body);
    return all;
}

QByteArray etagOf(OtherDevice& device, const QString& href) {
    return device.get(href).etag;
}

// One book, its sync state and a calendar, synced as the tool does it.
class SyncFixture {
public:
    explicit SyncFixture(CalendarServer& server, QString calendarUrl = {})
        : server_(server)
        , calendarUrl_(calendarUrl.isEmpty() ? server.calendarUrl().toString() : calendarUrl) {
        ledger.open(book.path(), TestBook::password);
        ledger.setAccount({calendarUrl_, calendarUrl_, server.user(), QStringLiteral("Vant"), {}, false});
    }

    ServerAccount account(const QString& url = {}) const {
        ServerAccount account;
        account.calendarUrl = QUrl(url.isEmpty() ? calendarUrl_ : url);
        account.user = server_.user();
        account.password = server_.password();
        return account;
    }

    SyncReport sync(QDate day = today, bool allowMassDelete = false) {
        CalDavClient client(account());
        return syncCalendar(ledger, client, {day, now, allowMassDelete});
    }
    SyncReport syncThrough(const QString& url, QDate day = today) {
        CalDavClient client(account(url));
        return syncCalendar(ledger, client, {day, now, false});
    }

    // The book's events as (date, interval, text), sorted.
    QStringList bookEvents() const {
        QStringList events;
        for (const StoredEvent& e : book.events())
            events << QStringLiteral("%1 %2 %3").arg(e.scadenza.toString(Qt::ISODate)).arg(e.rip).arg(e.info);
        events.sort();
        return events;
    }

    TestBook book;
    SyncLedger ledger;

private:
    CalendarServer& server_;
    QString calendarUrl_;
};

// What the server holds, read as the sync reads it: (date, interval, text), sorted.
QStringList serverEvents(OtherDevice& device) {
    QStringList events;
    for (const auto& [href, body] : everything(device)) {
        const std::optional<CalendarEvent> event = readCalendarResource(body, today);
        if (event)
            events << QStringLiteral("%1 %2 %3")
                          .arg(event->due.toString(Qt::ISODate))
                          .arg(event->repeatDays)
                          .arg(event->text);
    }
    events.sort();
    return events;
}

// An account whose server is never asked: for what the ledger does alone.
void setUnreachableAccount(SyncLedger& ledger) {
    ledger.setAccount({QStringLiteral("http://127.0.0.1:1/"),
                       QStringLiteral("http://127.0.0.1:1/c/"),
                       QStringLiteral("u"),
                       QStringLiteral("Vant"),
                       {},
                       false});
}

QString line(QDate day, qint64 interval, const QString& text) {
    return QStringLiteral("%1 %2 %3").arg(day.toString(Qt::ISODate)).arg(interval).arg(text);
}

} // namespace

class TestCalendarSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "Europe/Rome"); }

    void firstSync_eachWay_data();
    void firstSync_eachWay();
    void firstSync_pairsWhatBothHold_data();
    void firstSync_pairsWhatBothHold();
    void setUpAgain_pairsByUid();
    void changes_onEachSide_data();
    void changes_onEachSide();
    void conflict_keepsBoth();
    void phoneTexts_areReadAsWritten_data();
    void phoneTexts_areReadAsWritten();
    void deleteAgainstEdit_keepsTheEdit_data();
    void deleteAgainstEdit_keepsTheEdit();
    void serverRecurrences_comeInAndMove();
    void editInBook_keepsWhatTheBookDoesNotShow();
    void rollForward_sendsNothing();
    void twoBooks_rollingTheSameEvent_endWithOne();
    void failures_changeNothing_data();
    void failures_changeNothing();
    void massDelete_refusedUnlessAllowed();
    void ledger_visitsEachEventWithItsState_data();
    void ledger_visitsEachEventWithItsState();
    void ledger_writeMarkMovesWithEveryWrite();
    void ledger_successWithTheToken_keepsBoth();
    void export_writesTheSyncedUids();

private:
    static void addServerRows();
};

void TestCalendarSync::addServerRows() {
    QTest::addColumn<CalendarServer::Kind>("kind");
    QTest::newRow("radicale") << CalendarServer::Kind::Radicale;
    QTest::newRow("xandikos") << CalendarServer::Kind::Xandikos;
}

void TestCalendarSync::firstSync_eachWay_data() {
    addServerRows();
}

void TestCalendarSync::firstSync_eachWay() {
    QFETCH(CalendarServer::Kind, kind);
    START_SERVER(server, kind);
    device.put(QStringLiteral("phone-1.ics"), serverEvent(QStringLiteral("phone-1"), QDate(2026, 4, 1), "Dentista"));

    SyncFixture f(server);
    f.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    f.book.add(QDate(2026, 3, 1), 30, QStringLiteral("Affitto, casa; via Roma\nscala B"));
    const SyncReport first = f.sync();
    QCOMPARE(first.sent, 2);
    QCOMPARE(first.received, 1);
    QVERIFY(first.conflicts.isEmpty());

    const QStringList expected{line(QDate(2026, 3, 1), 30, QStringLiteral("Affitto, casa; via Roma\nscala B")),
                               line(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto")),
                               line(QDate(2026, 4, 1), 0, QStringLiteral("Dentista"))};
    QCOMPARE(f.bookEvents(), expected);
    // The book's repeating event reads on the server at its next occurrence.
    QStringList onServer = expected;
    onServer[0] = line(QDate(2026, 3, 31), 30, QStringLiteral("Affitto, casa; via Roma\nscala B"));
    onServer.sort();
    QCOMPARE(serverEvents(device), onServer);

    // Nothing changed: nothing moves.
    const SyncReport second = f.sync();
    QCOMPARE(second.sent + second.received + second.deleted, 0);
    QCOMPARE(f.bookEvents(), expected);
    QCOMPARE(int(device.list().size()), 3);
}

void TestCalendarSync::firstSync_pairsWhatBothHold_data() {
    addServerRows();
}

// A second computer with the same events, or set-up again after the server was forgotten.
void TestCalendarSync::firstSync_pairsWhatBothHold() {
    QFETCH(CalendarServer::Kind, kind);
    START_SERVER(server, kind);
    {
        SyncFixture first(server);
        first.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
        first.book.add(QDate(2026, 5, 2), 7, QStringLiteral("Palestra"));
        first.sync();
    }
    SyncFixture second(server);
    second.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    second.book.add(QDate(2026, 5, 2), 7, QStringLiteral("Palestra"));
    second.book.add(QDate(2026, 6, 1), 0, QStringLiteral("Solo qui"));
    const SyncReport report = second.sync();
    QCOMPARE(report.sent, 1);
    QCOMPARE(report.received, 0);
    QCOMPARE(int(second.book.events().size()), 3);
    QCOMPARE(int(device.list().size()), 3);
    QCOMPARE(second.sync().sent, 0);
}

// Set-up again after the server was forgotten: the book's own events are found by their UIDs; one
// changed meanwhile on one side, which nothing tells, is kept in both versions.
void TestCalendarSync::setUpAgain_pairsByUid() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    SyncFixture f(server);
    f.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    const qint64 changed = f.book.add(QDate(2026, 5, 2), 7, QStringLiteral("Palestra"));
    f.sync();
    f.ledger.forgetAccount();
    EventStore store;
    store.open(f.book.path(), TestBook::password);
    QVERIFY(
        store.updateIfUnchanged(*f.ledger.event(changed), {0, QDate(2026, 5, 2), 7, QStringLiteral("Piscina"), {}}));
    const QString calendar = server.calendarUrl().toString();
    f.ledger.setAccount({calendar, calendar, server.user(), QStringLiteral("Vant"), {}, false});

    const SyncReport report = f.sync();
    QCOMPARE(report.conflicts, QStringList{QStringLiteral("Piscina")});
    const QStringList expected{line(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto")),
                               line(QDate(2026, 5, 2), 7, QStringLiteral("Palestra")),
                               line(QDate(2026, 5, 2), 7, QStringLiteral("Piscina"))};
    QCOMPARE(f.bookEvents(), expected);
    QCOMPARE(serverEvents(device), expected);
    // The unchanged event kept its UID: the book's own.
    QVERIFY(f.ledger.item(EventCalendarWriter::bookEventUid(1, f.ledger.bookIdentifier())));
}

void TestCalendarSync::changes_onEachSide_data() {
    QTest::addColumn<CalendarServer::Kind>("kind");
    QTest::addColumn<QString>("change");
    for (const auto& [name, kind] :
         {std::pair("radicale", CalendarServer::Kind::Radicale), std::pair("xandikos", CalendarServer::Kind::Xandikos)})
        for (const char* change : {"book edit", "book delete", "server edit", "server delete"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, change))) << kind << QString(change);
}

void TestCalendarSync::changes_onEachSide() {
    QFETCH(CalendarServer::Kind, kind);
    QFETCH(QString, change);
    START_SERVER(server, kind);
    SyncFixture f(server);
    const qint64 id = f.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    f.book.add(QDate(2026, 4, 20), 0, QStringLiteral("Resta"));
    f.sync();
    const QString href = f.ledger.itemOfEvent(id)->href;

    EventStore store;
    store.open(f.book.path(), TestBook::password);
    const Event loaded = *f.ledger.event(id);
    QStringList expected;
    if (change == "book edit") {
        QVERIFY(store.updateIfUnchanged(loaded, {0, QDate(2026, 3, 22), 0, QStringLiteral("Bollo moto"), {}}));
        expected = QStringList{line(QDate(2026, 3, 22), 0, QStringLiteral("Bollo moto"))};
    } else if (change == "book delete") {
        QVERIFY(store.removeIfUnchanged(loaded));
    } else if (change == "server edit") {
        device.put(href, serverEvent(f.ledger.itemOfEvent(id)->uid, QDate(2026, 3, 25), "Bollo auto e moto"),
                   etagOf(device, href));
        expected = QStringList{line(QDate(2026, 3, 25), 0, QStringLiteral("Bollo auto e moto"))};
    } else {
        QCOMPARE(device.remove(href).status / 100, 2);
    }
    expected << line(QDate(2026, 4, 20), 0, QStringLiteral("Resta"));
    expected.sort();

    const SyncReport report = f.sync();
    QVERIFY(report.conflicts.isEmpty());
    QCOMPARE(f.bookEvents(), expected);
    QCOMPARE(serverEvents(device), expected);
    QCOMPARE(f.sync().sent, 0);
}

void TestCalendarSync::conflict_keepsBoth() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    SyncFixture f(server);
    const qint64 id = f.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    f.sync();
    const SyncItem item = *f.ledger.itemOfEvent(id);

    EventStore store;
    store.open(f.book.path(), TestBook::password);
    QVERIFY(store.updateIfUnchanged(*f.ledger.event(id), {0, QDate(2026, 3, 21), 0, QStringLiteral("Nel libro"), {}}));
    device.put(item.href, serverEvent(item.uid, QDate(2026, 3, 22), "Sul telefono"), etagOf(device, item.href));

    const SyncReport report = f.sync();
    QCOMPARE(report.conflicts, QStringList{QStringLiteral("Nel libro")});
    const QStringList both{line(QDate(2026, 3, 21), 0, QStringLiteral("Nel libro")),
                           line(QDate(2026, 3, 22), 0, QStringLiteral("Sul telefono"))};
    QCOMPARE(f.bookEvents(), both);
    QCOMPARE(serverEvents(device), both);
    // The server's version kept its UID; the book's went up under a new one.
    QCOMPARE(readCalendarResource(device.get(item.href).body, today)->text, QStringLiteral("Sul telefono"));
    QCOMPARE(int(f.ledger.conflicts().size()), 1);
    const SyncReport after = f.sync();
    QCOMPARE(after.sent + after.received + after.deleted, 0);
}

void TestCalendarSync::phoneTexts_areReadAsWritten_data() {
    QTest::addColumn<CalendarServer::Kind>("kind");
    QTest::addColumn<QByteArray>("comma");
    // Radicale stores a bare comma's text cut at the comma (its parser takes it for a list), so
    // what it holds says nothing of the reading; Xandikos stores the text as sent.
    QTest::newRow("radicale") << CalendarServer::Kind::Radicale << QByteArray("\\,");
    QTest::newRow("xandikos") << CalendarServer::Kind::Xandikos << QByteArray(",");
}

// Texts as other programs write them, through the server: bare commas and semicolons belong to the
// text, and so do spaces at both ends; a phone's change of such a text meets the book's change of
// the same event as a conflict, not as nothing.
void TestCalendarSync::phoneTexts_areReadAsWritten() {
    QFETCH(CalendarServer::Kind, kind);
    QFETCH(QByteArray, comma);
    START_SERVER(server, kind);
    device.put(QStringLiteral("comma.ics"),
               serverEvent(QStringLiteral("comma"), QDate(2026, 4, 1), "Dentista" + comma + " ore 11"));
    device.put(QStringLiteral("spaces.ics"),
               serverEvent(QStringLiteral("spaces"), QDate(2026, 4, 2), "  Visita; controllo  "));
    SyncFixture f(server);
    f.sync();
    QCOMPARE(f.bookEvents(), (QStringList{line(QDate(2026, 4, 1), 0, QStringLiteral("Dentista, ore 11")),
                                          line(QDate(2026, 4, 2), 0, QStringLiteral("  Visita; controllo  "))}));

    const SyncItem item = *f.ledger.item(QStringLiteral("comma"));
    device.put(item.href, serverEvent(item.uid, QDate(2026, 4, 1), "Dentista" + comma + " ore 12"),
               etagOf(device, item.href));
    EventStore store;
    store.open(f.book.path(), TestBook::password);
    const Event loaded = *f.ledger.event(*item.eventId);
    QVERIFY(store.updateIfUnchanged(loaded, {0, QDate(2026, 4, 3), 0, loaded.text, {}}));
    QCOMPARE(f.sync().conflicts, QStringList{QStringLiteral("Dentista, ore 11")});
    const QStringList expected{line(QDate(2026, 4, 1), 0, QStringLiteral("Dentista, ore 12")),
                               line(QDate(2026, 4, 2), 0, QStringLiteral("  Visita; controllo  ")),
                               line(QDate(2026, 4, 3), 0, QStringLiteral("Dentista, ore 11"))};
    QCOMPARE(f.bookEvents(), expected);
    QCOMPARE(serverEvents(device), expected);
}

void TestCalendarSync::deleteAgainstEdit_keepsTheEdit_data() {
    QTest::addColumn<bool>("deletedInBook");
    QTest::newRow("deleted in the book, edited on the server") << true;
    QTest::newRow("edited in the book, deleted on the server") << false;
}

void TestCalendarSync::deleteAgainstEdit_keepsTheEdit() {
    QFETCH(bool, deletedInBook);
    START_SERVER(server, CalendarServer::Kind::Radicale);
    SyncFixture f(server);
    const qint64 id = f.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    f.sync();
    const SyncItem item = *f.ledger.itemOfEvent(id);
    EventStore store;
    store.open(f.book.path(), TestBook::password);
    QString kept;
    if (deletedInBook) {
        QVERIFY(store.removeIfUnchanged(*f.ledger.event(id)));
        device.put(item.href, serverEvent(item.uid, QDate(2026, 3, 22), "Cambiato"), etagOf(device, item.href));
        kept = line(QDate(2026, 3, 22), 0, QStringLiteral("Cambiato"));
    } else {
        QVERIFY(
            store.updateIfUnchanged(*f.ledger.event(id), {0, QDate(2026, 3, 21), 0, QStringLiteral("Cambiato"), {}}));
        device.remove(item.href);
        kept = line(QDate(2026, 3, 21), 0, QStringLiteral("Cambiato"));
    }
    f.sync();
    QCOMPARE(f.bookEvents(), QStringList{kept});
    QCOMPARE(serverEvents(device), QStringList{kept});
}

// Each rule of the server reads as the book can show it; one the book cannot say in days comes in
// with interval 0 at its next occurrence and is moved by the syncs after its day has passed.
void TestCalendarSync::serverRecurrences_comeInAndMove() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    // 3 January 2022 was a Monday.
    device.put(QStringLiteral("weekly.ics"), serverEvent(QStringLiteral("weekly"), QDate(2022, 1, 3), "Palestra",
                                                         "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n"));
    device.put(QStringLiteral("monthly.ics"), serverEvent(QStringLiteral("monthly"), QDate(2025, 1, 15), "Affitto",
                                                          "RRULE:FREQ=MONTHLY;BYMONTHDAY=15\r\n"));
    device.put(QStringLiteral("daily.ics"),
               serverEvent(QStringLiteral("daily"), QDate(2026, 3, 1), "Pillola", "RRULE:FREQ=DAILY;INTERVAL=3\r\n"));
    SyncFixture f(server);
    f.sync();
    // Every other Monday since 3 January 2022: the first on or after today is 23 March 2026.
    QCOMPARE(f.bookEvents(), (QStringList{line(QDate(2026, 3, 10), 3, QStringLiteral("Pillola")),
                                          line(QDate(2026, 3, 15), 0, QStringLiteral("Affitto")),
                                          line(QDate(2026, 3, 23), 14, QStringLiteral("Palestra"))}));
    // A month on, the monthly event moves by the sync alone; nothing is sent.
    const SyncReport later = f.sync(QDate(2026, 4, 20));
    QCOMPARE(later.sent, 0);
    QVERIFY(f.bookEvents().contains(line(QDate(2026, 5, 15), 0, QStringLiteral("Affitto"))));
    QVERIFY(device.get(QStringLiteral("monthly.ics")).body.contains("DTSTART;VALUE=DATE:20250115"));
}

void TestCalendarSync::editInBook_keepsWhatTheBookDoesNotShow() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    device.put(
        QStringLiteral("visit.ics"),
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Test//EN\r\nBEGIN:VEVENT\r\nUID:visit\r\n"
        "DTSTAMP:20260101T120000Z\r\nDTSTART;TZID=Europe/Rome:20260320T153000\r\n"
        "DTEND;TZID=Europe/Rome:20260320T163000\r\nSUMMARY:Dentista\r\nDESCRIPTION:Portare le lastre\r\n"
        "LOCATION:Via Roma 1\r\nX-PHONE-COLOR:blue\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Promemoria\r\n"
        "TRIGGER:-PT30M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    device.put(QStringLiteral("rent.ics"), serverEvent(QStringLiteral("rent"), QDate(2025, 1, 15), "Affitto",
                                                       "RRULE:FREQ=MONTHLY;BYMONTHDAY=15\r\n"));
    SyncFixture f(server);
    f.sync();
    EventStore store;
    store.open(f.book.path(), TestBook::password);
    const qint64 visit = *f.ledger.item(QStringLiteral("visit"))->eventId;
    const qint64 rent = *f.ledger.item(QStringLiteral("rent"))->eventId;
    QVERIFY(store.followsCalendarRule(rent));
    QVERIFY(!store.followsCalendarRule(visit));
    QVERIFY(
        store.updateIfUnchanged(*f.ledger.event(visit), {0, QDate(2026, 3, 24), 0, QStringLiteral("Dentista!"), {}}));
    QVERIFY(
        store.updateIfUnchanged(*f.ledger.event(rent), {0, QDate(2026, 3, 15), 0, QStringLiteral("Affitto casa"), {}}));
    QCOMPARE(f.sync().sent, 2);

    const QByteArray body = device.get(QStringLiteral("visit.ics")).body;
    for (const char* kept :
         {"DESCRIPTION:Portare le lastre", "LOCATION:Via Roma 1", "X-PHONE-COLOR:blue", "TRIGGER:-PT30M",
          "DTSTART;TZID=Europe/Rome:20260324T153000", "DTEND;TZID=Europe/Rome:20260324T163000", "SUMMARY:Dentista!"})
        QVERIFY2(QString::fromUtf8(body).remove(QStringLiteral("\r\n ")).contains(QString::fromUtf8(kept)), kept);
    const QByteArray rentBody = device.get(QStringLiteral("rent.ics")).body;
    QVERIFY(rentBody.contains("SUMMARY:Affitto casa"));
    QVERIFY(rentBody.contains("RRULE:FREQ=MONTHLY;BYMONTHDAY=15"));
    QVERIFY(rentBody.contains("DTSTART;VALUE=DATE:20250115"));
}

// The roll-forward moves an event along its own repetition: the server's rule says the same, so
// nothing goes out.
void TestCalendarSync::rollForward_sendsNothing() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    SyncFixture f(server);
    f.book.add(QDate(2026, 3, 3), 7, QStringLiteral("Palestra"));
    f.sync();
    const QByteArray before = everything(device).begin()->second;
    EventStore store;
    store.open(f.book.path(), TestBook::password);
    store.rollForward(today);
    const SyncReport report = f.sync();
    QCOMPARE(report.sent, 0);
    QCOMPARE(report.received, 0);
    QCOMPARE(everything(device).begin()->second, before);
    QCOMPARE(f.bookEvents(), QStringList{line(QDate(2026, 3, 10), 7, QStringLiteral("Palestra"))});
    QCOMPARE(serverEvents(device), f.bookEvents());
}

void TestCalendarSync::twoBooks_rollingTheSameEvent_endWithOne() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    SyncFixture a(server);
    SyncFixture b(server);
    a.book.add(QDate(2026, 3, 3), 7, QStringLiteral("Palestra"));
    a.sync(QDate(2026, 3, 3));
    b.sync(QDate(2026, 3, 3));
    QCOMPARE(b.bookEvents(), QStringList{line(QDate(2026, 3, 3), 7, QStringLiteral("Palestra"))});
    for (SyncFixture* book : {&a, &b}) {
        EventStore store;
        store.open(book->book.path(), TestBook::password);
        store.rollForward(today);
    }
    for (SyncFixture* book : {&a, &b, &a, &b}) {
        const SyncReport report = book->sync();
        QVERIFY(report.conflicts.isEmpty());
    }
    const QStringList one{line(QDate(2026, 3, 10), 7, QStringLiteral("Palestra"))};
    QCOMPARE(a.bookEvents(), one);
    QCOMPARE(b.bookEvents(), one);
    QCOMPARE(serverEvents(device), one);
}

void TestCalendarSync::failures_changeNothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("spoiled");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("reachServer");
    // A refused sync-collection is asked again without its token, then the whole listing is read: a
    // fault must last to the multiget.
    QTest::addColumn<int>("times");
    const int none = -1;
    QTest::newRow("server error on the listing")
        << "proxy" << int(FaultyProxy::Fault::ServerError) << "REPORT"_ba << true << 3;
    QTest::newRow("malformed XML in the listing")
        << "proxy" << int(FaultyProxy::Fault::MalformedMultistatus) << "REPORT"_ba << true << 3;
    QTest::newRow("listing cut short") << "proxy" << int(FaultyProxy::Fault::CutBody) << "REPORT"_ba << true << 3;
    QTest::newRow("server error on a write it did not make")
        << "proxy" << int(FaultyProxy::Fault::ServerError) << "PUT"_ba << false << 1;
    // The server makes the write, and its answer is lost.
    QTest::newRow("answer to a write lost")
        << "proxy" << int(FaultyProxy::Fault::CloseWithoutAnswer) << "PUT"_ba << true << 2;
    QTest::newRow("server stopped") << "stopped" << none << QByteArray() << false << 0;
    QTest::newRow("wrong password") << "password" << none << QByteArray() << false << 0;
}

void TestCalendarSync::failures_changeNothing() {
    QFETCH(QString, fault);
    QFETCH(int, spoiled);
    QFETCH(QByteArray, method);
    QFETCH(bool, reachServer);
    QFETCH(int, times);
    START_SERVER(server, CalendarServer::Kind::Radicale);
    SyncFixture f(server);
    const qint64 id = f.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    f.sync();
    // A change on each side for the failed sync to get wrong.
    EventStore store;
    store.open(f.book.path(), TestBook::password);
    QVERIFY(store.updateIfUnchanged(*f.ledger.event(id), {0, QDate(2026, 3, 21), 0, QStringLiteral("Bollo moto"), {}}));
    device.put(QStringLiteral("phone.ics"), serverEvent(QStringLiteral("phone"), QDate(2026, 4, 1), "Dentista"));
    const QStringList bookBefore = f.bookEvents();
    const QStringList serverBefore = serverEvents(device);

    FaultyProxy proxy(server.rootUrl());
    const QString through = proxy.url(server.calendarUrl()).toString();
    if (fault == "password") {
        ServerAccount wrong = f.account(through);
        wrong.password = QStringLiteral("sbagliata");
        CalDavClient client(wrong);
        QVERIFY_THROWS_EXCEPTION(SyncFailure, syncCalendar(f.ledger, client, {today, now, false}));
    } else if (fault == "stopped") {
        server.stop();
        QVERIFY_THROWS_EXCEPTION(SyncFailure, f.sync());
        QVERIFY(server.restart());
    } else {
        // Qt sends a request again once when it got no byte of its answer.
        proxy.spoilNext(FaultyProxy::Fault(spoiled), method, {}, reachServer, times);
        QVERIFY_THROWS_EXCEPTION(SyncFailure, f.syncThrough(through));
    }
    // Nothing is taken in from a failed answer; a write the server made is all it may have done.
    if (method != "PUT") {
        QCOMPARE(f.bookEvents(), bookBefore);
        QCOMPARE(serverEvents(device), serverBefore);
    }
    QVERIFY(!f.ledger.progress().failureReason.isEmpty());

    const SyncReport next = f.sync();
    QVERIFY(next.conflicts.isEmpty());
    const QStringList both{line(QDate(2026, 3, 21), 0, QStringLiteral("Bollo moto")),
                           line(QDate(2026, 4, 1), 0, QStringLiteral("Dentista"))};
    QCOMPARE(f.bookEvents(), both);
    QCOMPARE(serverEvents(device), both);
    QVERIFY(f.ledger.progress().failureReason.isEmpty());
}

void TestCalendarSync::ledger_visitsEachEventWithItsState_data() {
    QTest::addColumn<int>("chunkSize");
    for (int size : {1, 2, 3, 100})
        QTest::newRow(qPrintable(QStringLiteral("chunks of %1").arg(size))) << size;
}

void TestCalendarSync::ledger_visitsEachEventWithItsState() {
    QFETCH(int, chunkSize);
    TestBook book;
    SyncLedger ledger;
    ledger.open(book.path(), TestBook::password);
    setUnreachableAccount(ledger);
    std::vector<qint64> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(book.add(QDate(2003, 1, 1 + i), 0, QStringLiteral("evento %1").arg(i)));
    // States of the second, third, fifth and last events, of one the book deleted, past the last ID too,
    // and one of no event.
    // Of them, "c" and "s" came from the server, and "s" has synced.
    const auto state = [](const QString& uid, std::optional<qint64> event) {
        SyncItem item;
        item.uid = uid;
        item.eventId = event;
        item.bornOnServer = uid == u"c" || uid == u"s";
        if (uid == u"s")
            item.synced = SyncedValues{QDate(2003, 1, 5), 0, QStringLiteral("evento 4")};
        return item;
    };
    for (const auto& [uid, event] :
         std::vector<std::pair<QString, std::optional<qint64>>>{{QStringLiteral("b"), ids[1]},
                                                                {QStringLiteral("c"), ids[2]},
                                                                {QStringLiteral("s"), ids[4]},
                                                                {QStringLiteral("f"), ids[5]},
                                                                {QStringLiteral("gone"), ids[3]},
                                                                {QStringLiteral("after"), ids[5] + 10},
                                                                {QStringLiteral("none"), std::nullopt}})
        ledger.saveItem(state(uid, event));
    {
        Database database;
        database.open(book.path(), TestBook::password);
        Statement remove = database.prepare("DELETE FROM dati WHERE ID = :id");
        remove.bind(":id", ids[3]).run();
    }
    QStringList visited;
    ledger.forEachEventAndItem(
        [&](const Event* event, const SyncItem* item) {
            visited << QStringLiteral("%1:%2").arg(event ? event->text : QStringLiteral("-"),
                                                   item ? item->uid : QStringLiteral("-"));
        },
        chunkSize);
    QCOMPARE(visited, QStringList({QStringLiteral("evento 0:-"), QStringLiteral("evento 1:b"),
                                   QStringLiteral("evento 2:c"), QStringLiteral("-:gone"), QStringLiteral("evento 4:s"),
                                   QStringLiteral("evento 5:f"), QStringLiteral("-:after")}));
    QStringList uids;
    ledger.forEachItem([&](const SyncItem& item) { uids << item.uid; }, chunkSize);
    QCOMPARE(uids, QStringList({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("f"),
                                QStringLiteral("gone"), QStringLiteral("after"), QStringLiteral("none")}));
    uids.clear();
    ledger.forEachSyncedServerItem([&](const SyncItem& item) { uids << item.uid; }, chunkSize);
    QCOMPARE(uids, QStringList{QStringLiteral("s")});
}

void TestCalendarSync::ledger_writeMarkMovesWithEveryWrite() {
    TestBook book;
    const qint64 id = book.add(QDate(2003, 1, 1), 0, QStringLiteral("evento"));
    SyncLedger ledger;
    ledger.open(book.path(), TestBook::password);
    setUnreachableAccount(ledger);
    SyncItem item;
    item.uid = QStringLiteral("a");
    item.eventId = id;
    const SyncLedger::WriteMark start = ledger.writeMark();
    // Reads leave it.
    ledger.forEachItem([](const SyncItem&) {});
    ledger.forEachEventAndItem([](const Event*, const SyncItem*) {});
    QVERIFY(ledger.event(id));
    QVERIFY(ledger.writeMark() == start);
    // A write of its own moves it, and so does the same write again.
    ledger.saveItem(item);
    const SyncLedger::WriteMark saved = ledger.writeMark();
    QVERIFY(!(saved == start));
    ledger.saveItem(item);
    QVERIFY(!(ledger.writeMark() == saved));
    // So does another connection's commit.
    const SyncLedger::WriteMark before = ledger.writeMark();
    {
        Database other;
        other.open(book.path(), TestBook::password);
        Statement change = other.prepare("UPDATE dati SET info = 'altro' WHERE ID = :id");
        change.bind(":id", id).run();
    }
    QVERIFY(!(ledger.writeMark() == before));
}

void TestCalendarSync::ledger_successWithTheToken_keepsBoth() {
    // The token and the time in one write, as setSyncToken and recordSuccess keep them.
    TestBook first;
    TestBook second;
    std::vector<std::unique_ptr<SyncLedger>> ledgers;
    for (TestBook* book : {&first, &second}) {
        const qint64 id = book->add(QDate(2003, 1, 1), 0, QStringLiteral("evento"));
        auto ledger = std::make_unique<SyncLedger>();
        ledger->open(book->path(), TestBook::password);
        setUnreachableAccount(*ledger);
        ledger->recordFailure(now.addSecs(-60), QStringLiteral("server non raggiungibile"));
        SyncItem item;
        item.uid = QStringLiteral("a");
        item.eventId = id;
        item.href = QStringLiteral("/c/a.ics");
        item.etag = "\"1\"";
        item.createdSinceToken = true;
        ledger->saveItem(item);
        QVERIFY(ledger->item(QStringLiteral("a"))->createdSinceToken);
        ledgers.push_back(std::move(ledger));
    }
    ledgers[0]->setSyncToken("token-2");
    ledgers[0]->recordSuccess(now);
    ledgers[1]->recordSuccess(now, "token-2");
    for (const std::unique_ptr<SyncLedger>& ledger : ledgers) {
        const SyncProgress progress = ledger->progress();
        QCOMPARE(progress.syncToken, QByteArray("token-2"));
        QCOMPARE(progress.lastSync, now);
        QVERIFY(!progress.lastFailure.isValid());
        QVERIFY(progress.failureReason.isEmpty());
        // Made before the token it now keeps.
        QVERIFY(!ledger->item(QStringLiteral("a"))->createdSinceToken);
    }
}

void TestCalendarSync::massDelete_refusedUnlessAllowed() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    SyncFixture f(server);
    for (int i = 0; i < 12; ++i)
        f.book.add(QDate(2026, 4, 1 + i), 0, QStringLiteral("Evento %1").arg(i));
    f.sync();
    for (const auto& [href, etag] : device.list())
        QCOMPARE(device.remove(href).status / 100, 2);
    try {
        f.sync();
        QFAIL("a listing that deletes every event went through");
    } catch (const SyncFailure& failure) {
        QCOMPARE(failure.reason(), SyncFailure::Reason::MassDelete);
        QCOMPARE(failure.count(), 12);
        QVERIFY2(failure.description().contains(QStringLiteral("--allow-mass-delete")),
                 qPrintable(failure.description()));
    }
    QCOMPARE(int(f.book.events().size()), 12);
    const SyncReport allowed = f.sync(today, true);
    QCOMPARE(allowed.deleted, 12);
    QVERIFY(f.book.events().empty());
}

// A calendar that imports the book's export and also syncs with it sees each event once.
void TestCalendarSync::export_writesTheSyncedUids() {
    START_SERVER(server, CalendarServer::Kind::Radicale);
    device.put(QStringLiteral("phone-1.ics"), serverEvent(QStringLiteral("phone-1"), QDate(2026, 4, 1), "Dentista"));
    SyncFixture f(server);
    f.book.add(QDate(2026, 3, 20), 0, QStringLiteral("Bollo auto"));
    f.sync();

    QSet<QString> onServer;
    for (const auto& [href, body] : everything(device))
        onServer.insert(readCalendarResource(body, today)->uid);
    const QString file = f.book.folder() + QStringLiteral("/libro.ics");
    const ToolRun run =
        runInProcess({QStringLiteral("export"), QStringLiteral("--ics"), file, QStringLiteral("--db"), f.book.path()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QSet<QString> exported;
    for (const std::pair<CalendarEvent, QByteArray>& event : readCalendarFile(fileBytes(file), today).events)
        exported.insert(event.first.uid);
    QCOMPARE(exported, onServer);
    QVERIFY(exported.contains(QStringLiteral("phone-1")));
}

QTEST_GUILESS_MAIN(TestCalendarSync)
#include "test_calendar_sync.moc"
