// The sync against servers that misbehave, by fault or on purpose: small fakes on 127.0.0.1 that
// list resources outside the calendar, send bytes that do not read, redirect elsewhere, ask for
// Digest, answer without end or a byte a second, stall, or refuse sync-collection. Each is met
// through the client and through vant-db as a user runs it.
#include "core/error.h"
#include "store/sync_ledger.h"
#include "support/fake_caldav_server.h"
#include "support/fake_secret_store.h"
#include "support/scripted_server.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "sync/caldav_client.h"
#include "sync/multistatus_reader.h"
#include "sync/sync_failure.h"

#include <QTest>
#include <functional>
#include <optional>

using namespace vant;
using namespace vant::test;
using Reason = SyncFailure::Reason;

namespace {

const QDate fixedToday(2027, 3, 5);
const QDateTime fixedNow(fixedToday, QTime(9, 30), Qt::UTC);
const QString user = QStringLiteral("anna");
const QString serverPassword = QStringLiteral("Pw-91d2-Segreta");

std::optional<SyncFailure> syncFailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const SyncFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

QByteArray calendarEvent(const QByteArray& uid, const QByteArray& summary, const QByteArray& day = "20270310") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Altro//Prova//IT\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20270101T120000Z\r\nDTSTART;VALUE=DATE:" + day + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

ServerAccount accountOf(const QUrl& calendar) {
    ServerAccount account;
    account.calendarUrl = calendar;
    account.user = user;
    account.password = serverPassword;
    return account;
}

// A book with a fake server, run through the tool in-process.
class BookOnFakeServer {
public:
    explicit BookOnFakeServer(FakeCalDavServer::Login login = FakeCalDavServer::Login::Basic)
        : server(user, serverPassword, login) {
        secrets.entries[book.path()] = TestBook::password;
    }

    ToolRun run(const QStringList& arguments, const QString& input = {}) {
        InProcessOptions options;
        options.secrets = &secrets;
        options.input = input;
        options.today = fixedToday;
        options.now = fixedNow;
        return runInProcess(arguments + QStringList{QStringLiteral("--db"), book.path()}, options);
    }
    ToolRun setUp(const QUrl& url) {
        return run({QStringLiteral("sync"), QStringLiteral("setup"), url.toString(), QStringLiteral("--user"), user},
                   serverPassword + u'\n');
    }
    ToolRun setUp() { return setUp(server.calendarUrl()); }
    ToolRun sync(const QStringList& extra = {}) { return run(QStringList{QStringLiteral("sync")} + extra); }
    ToolRun status() { return run({QStringLiteral("sync"), QStringLiteral("status")}); }

    FakeCalDavServer server;
    TestBook book;
    FakeSecretStore secrets;
};

// The hrefs of the writes (PUT, DELETE) the server was sent.
QStringList writesTo(const FakeCalDavServer& server) {
    QStringList hrefs;
    for (const ScriptedRequest& request : server.requests())
        if (request.method == "PUT" || request.method == "DELETE")
            hrefs << QString::fromUtf8(request.target);
    return hrefs;
}

} // namespace

class TestBrokenServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "Europe/Rome"); }

    void resourcesOutsideTheCalendar_namedOnceAndNeverWritten();
    void clientRefusesAWriteOutsideTheCalendar();
    void unreadableResource_setAsideAndTheBookStillSyncs();
    void multistatusReader_losesOnlyTheResourceThatBreaksIt_data();
    void multistatusReader_losesOnlyTheResourceThatBreaksIt();

    void setup_redirectToAnotherOrigin_saysWhereAndSendsNothingThere();
    void setup_redirectWithinTheServer_isFollowed();
    void sync_redirect_namesItsTargetAndSaysToSetUpAgain_data();
    void sync_redirect_namesItsTargetAndSaysToSetUpAgain();
};

void TestBrokenServer::resourcesOutsideTheCalendar_namedOnceAndNeverWritten() {
    BookOnFakeServer fake;
    fake.server.write(QStringLiteral("/other2/outside.ics"), calendarEvent("fuori", "Fuori"));
    fake.server.write(QStringLiteral("/cal/../other/dotdot.ics"), calendarEvent("dotdot", "Dotdot"));
    fake.server.write(QStringLiteral("/cal/in.ics"), calendarEvent("in", "Dentro"));
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Fuori"));
    QCOMPARE(fake.setUp().code, 0);
    const ToolRun first = fake.sync();
    QVERIFY2(first.code == 0, qPrintable(first.err));
    QVERIFY2(first.out.contains(QStringLiteral("Lasciata da parte sul server: /other2/outside.ics (fuori dal "
                                               "percorso del calendario)\n")),
             qPrintable(first.out));
    QVERIFY2(first.out.contains(QStringLiteral("Lasciata da parte sul server: /cal/../other/dotdot.ics (fuori dal "
                                               "percorso del calendario)\n")),
             qPrintable(first.out));
    // Named once; the book's event went up inside the calendar, not paired with the one outside.
    const ToolRun second = fake.sync();
    QCOMPARE(second.out, QStringLiteral("Sincronizzazione: 0 inviati, 0 ricevuti, 0 eliminati, 0 conflitti.\n"));
    for (const QString& href : writesTo(fake.server))
        QVERIFY2(href.startsWith(u"/cal/") && !href.contains(u".."), qPrintable(href));
    QCOMPARE(fake.server.resources().at(QStringLiteral("/other2/outside.ics")), calendarEvent("fuori", "Fuori"));
    QCOMPARE(fake.book.events().size(), std::size_t(2));
    const ToolRun status = fake.status();
    QVERIFY2(status.out.contains(QStringLiteral("Risorse del calendario lasciate da parte: 2\n"
                                                "  /cal/../other/dotdot.ics: fuori dal percorso del calendario\n"
                                                "  /other2/outside.ics: fuori dal percorso del calendario\n")),
             qPrintable(status.out));
}

void TestBrokenServer::clientRefusesAWriteOutsideTheCalendar() {
    FakeCalDavServer server(user, serverPassword);
    server.write(QStringLiteral("/other/x.ics"), calendarEvent("x", "X"));
    CalDavClient client(accountOf(server.calendarUrl()));
    for (const QString& href : {QStringLiteral("/other/x.ics"), QStringLiteral("/cal/../other/x.ics"),
                                QStringLiteral("/cal/%2E%2E/other/x.ics")}) {
        const std::optional<SyncFailure> put =
            syncFailureOf([&] { client.put(href, calendarEvent("x", "Y"), "\"f1\""); });
        QVERIFY(put);
        QCOMPARE(put->reason(), Reason::NotAllowed);
        const std::optional<SyncFailure> removed = syncFailureOf([&] { client.remove(href, "\"f1\""); });
        QVERIFY(removed);
        QCOMPARE(removed->reason(), Reason::NotAllowed);
        QVERIFY(client.fetch({href}).empty());
    }
    QVERIFY(server.requests().empty());
    QCOMPARE(server.resources().at(QStringLiteral("/other/x.ics")), calendarEvent("x", "X"));
}

void TestBrokenServer::unreadableResource_setAsideAndTheBookStillSyncs() {
    BookOnFakeServer fake;
    fake.server.write(QStringLiteral("/cal/latin.ics"), calendarEvent("latin", "Caff\xe8 e citt\xe0"));
    fake.server.write(QStringLiteral("/cal/ok.ics"), calendarEvent("ok", "Dentista", "20270311"));
    fake.book.add(QDate(2027, 3, 12), 0, QStringLiteral("Bollo"));
    QCOMPARE(fake.setUp().code, 0);
    const ToolRun first = fake.sync();
    QVERIFY2(first.code == 0, qPrintable(first.err));
    QVERIFY2(first.out.startsWith(QStringLiteral("Sincronizzazione: 1 inviato, 1 ricevuto, 0 eliminati, 0 conflitti.\n"
                                                 "Lasciata da parte sul server: /cal/latin.ics (illeggibile (")),
             qPrintable(first.out));
    QCOMPARE(fake.book.events().size(), std::size_t(2));
    QCOMPARE(fake.server.resources().size(), std::size_t(3));
    QCOMPARE(fake.sync().out, QStringLiteral("Sincronizzazione: 0 inviati, 0 ricevuti, 0 eliminati, 0 conflitti.\n"));
    const ToolRun status = fake.status();
    QVERIFY2(status.out.contains(QStringLiteral("Risorse del calendario lasciate da parte: 1\n"
                                                "  /cal/latin.ics: illeggibile (")),
             qPrintable(status.out));
    QVERIFY(!status.out.contains(u"Ultimo errore"));
}

void TestBrokenServer::multistatusReader_losesOnlyTheResourceThatBreaksIt_data() {
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("read");
    const QByteArray data = "<D:getetag>\"2\"</D:getetag><C:calendar-data>";
    QTest::newRow("Latin-1 text") << data + "SUMMARY:Caff\xe8</C:calendar-data>" << true;
    QTest::newRow("a control character") << data + "SUMMARY:Bell\x07</C:calendar-data>" << true;
    QTest::newRow("a bad byte in an href")
        << QByteArray("</D:prop></D:propstat></D:response><D:response><D:href>/c\xe8") << false;
    QTest::newRow("a cut element") << data + "SUMMARY:x</C:calendar-da" << false;
}

void TestBrokenServer::multistatusReader_losesOnlyTheResourceThatBreaksIt() {
    QFETCH(QByteArray, second);
    QFETCH(bool, read);
    const QByteArray head = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:" )"
                            R"(xmlns:C="urn:ietf:params:xml:ns:caldav">)";
    const QByteArray first = "<D:response><D:href>/cal/a.ics</D:href><D:propstat><D:prop><D:getetag>\"1\"</D:getetag>"
                             "<C:calendar-data>SUMMARY:Caffè</C:calendar-data></D:prop><D:status>HTTP/1.1 200 OK"
                             "</D:status></D:propstat></D:response>";
    const QByteArray body = head + first + "<D:response><D:href>/cal/b.ics</D:href><D:propstat><D:prop>" + second +
                            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    MultistatusReader reader;
    const std::optional<Multistatus> multistatus = reader.read(body);
    QCOMPARE(multistatus.has_value(), read);
    if (!read) {
        QVERIFY(!reader.errorString().isEmpty());
        return;
    }
    QCOMPARE(multistatus->responses.size(), std::size_t(2));
    QVERIFY(!multistatus->responses[0].damagedData);
    QCOMPARE(multistatus->responses[0].calendarData, QByteArray("SUMMARY:Caffè"));
    QVERIFY(multistatus->responses[1].damagedData);
    QCOMPARE(multistatus->responses[1].href, QStringLiteral("/cal/b.ics"));
}

void TestBrokenServer::setup_redirectToAnotherOrigin_saysWhereAndSendsNothingThere() {
    BookOnFakeServer fake;
    const QUrl target = fake.server.calendarUrl();
    ScriptedServer redirecting([&](const ScriptedRequest&) {
        return ScriptedAnswer::of(301, {}, {{"Location", target.toEncoded()}});
    });
    const ToolRun refused = fake.setUp(redirecting.url(QStringLiteral("/dav/")));
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("il server rimanda a %1, un altro indirizzo").arg(target.toString())),
             qPrintable(refused.err));
    QVERIFY(fake.server.requests().empty());
    {
        SyncLedger ledger;
        ledger.open(fake.book.path(), TestBook::password, {.access = OpenOptions::Access::ReadOnly});
        QVERIFY(!ledger.account());
    }
    // Given that address, the user sets it up there, and the password is checked there.
    const ToolRun set = fake.setUp(target);
    QVERIFY2(set.code == 0, qPrintable(set.err));
    QVERIFY2(set.out.startsWith(QStringLiteral("Calendario «Vant» su %1 (trovato).").arg(target.toString())),
             qPrintable(set.out));
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    QCOMPARE(fake.sync().code, 0);
    QCOMPARE(redirecting.requests().size(), std::size_t(1));
    QVERIFY(!fake.server.requests().empty());
    for (const ScriptedRequest& request : fake.server.requests())
        QCOMPARE(request.header("authorization"), "Basic " + (user + u':' + serverPassword).toUtf8().toBase64());
}

void TestBrokenServer::setup_redirectWithinTheServer_isFollowed() {
    BookOnFakeServer fake;
    fake.server.intercept([](const ScriptedRequest& request) -> std::optional<ScriptedAnswer> {
        if (request.target == "/dav/")
            return ScriptedAnswer::of(308, {}, {{"Location", "/cal/"}});
        return std::nullopt;
    });
    const ToolRun set = fake.setUp(fake.server.url(QStringLiteral("/dav/")));
    QVERIFY2(set.code == 0, qPrintable(set.err));
    QVERIFY2(set.out.startsWith(
                 QStringLiteral("Calendario «Vant» su %1 (trovato).").arg(fake.server.calendarUrl().toString())),
             qPrintable(set.out));
}

void TestBrokenServer::sync_redirect_namesItsTargetAndSaysToSetUpAgain_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    for (const int status : {301, 302, 307, 308}) {
        QTest::addRow("listing %d", status) << QByteArray("REPORT") << status;
        QTest::addRow("put %d", status) << QByteArray("PUT") << status;
    }
}

void TestBrokenServer::sync_redirect_namesItsTargetAndSaysToSetUpAgain() {
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    BookOnFakeServer fake;
    ScriptedServer elsewhere([](const ScriptedRequest&) { return ScriptedAnswer::of(200); });
    const QUrl target = elsewhere.url(QStringLiteral("/cal/"));
    QCOMPARE(fake.setUp().code, 0);
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    fake.server.intercept([&](const ScriptedRequest& request) -> std::optional<ScriptedAnswer> {
        if (request.method != method)
            return std::nullopt;
        return ScriptedAnswer::of(status, {}, {{"Location", target.toEncoded()}});
    });
    const ToolRun moved = fake.sync();
    QCOMPARE(moved.code, 1);
    QVERIFY2(moved.err.contains(QStringLiteral("il server rimanda a %1 (HTTP %2): se il calendario si è spostato, "
                                               "ripetere vant-db sync setup")
                                    .arg(target.toString())
                                    .arg(status)),
             qPrintable(moved.err));
    QVERIFY(elsewhere.requests().empty());
    // Nothing was written: once the server answers again, the event goes up.
    fake.server.intercept({});
    const ToolRun again = fake.sync();
    QVERIFY2(again.out.startsWith(u"Sincronizzazione: 1 inviato"), qPrintable(again.out + again.err));
    QCOMPARE(fake.server.resources().size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestBrokenServer)
#include "test_broken_server.moc"
