// The sync against servers that misbehave, by fault or on purpose: small fakes on 127.0.0.1 that
// list resources outside the calendar, send bytes that do not read, redirect elsewhere, ask for
// Digest, answer without end or a byte a second, stall, or refuse sync-collection. Each is met
// through the client and through vant-db as a user runs it.
#include "core/error.h"
#include "store/database.h"
#include "store/sync_ledger.h"
#include "support/fake_caldav_server.h"
#include "support/fake_secret_store.h"
#include "support/scripted_server.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "sync/caldav_client.h"
#include "sync/failure_words.h"
#include "sync/http_login.h"
#include "sync/multistatus_reader.h"
#include "sync/sync_failure.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTest>
#include <atomic>
#include <functional>
#include <optional>

using namespace vant;
using namespace vant::test;
using Reason = SyncFailure::Reason;

Q_DECLARE_METATYPE(vant::test::FakeCalDavServer::Login)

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

const QByteArray multistatusHead = R"(<?xml version="1.0" encoding="utf-8"?>)"
                                   R"(<D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)";

// Responses of a listing, one after another without end, a piece at a time.
std::function<QByteArray()> endlessResponses() {
    auto next = std::make_shared<qint64>(0);
    return [next] {
        QByteArray piece;
        for (int i = 0; i < 300; ++i, ++*next)
            piece += "<D:response><D:href>/cal/" + QByteArray::number(*next) +
                     ".ics</D:href><D:propstat><D:prop><D:getetag>\"e" + QByteArray::number(*next) +
                     "\"</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
        return ScriptedAnswer::chunk(piece);
    };
}

// The same bytes without end.
std::function<QByteArray()> endless(const QByteArray& bytes) {
    const QByteArray piece = ScriptedAnswer::chunk(bytes.repeated(std::max<qsizetype>(1, 65536 / bytes.size())));
    return [piece] { return piece; };
}

// A piece every millisecond: as fast as a quick network, not as fast as memory. (Qt's network
// thread takes in all that comes whatever the reader takes, and in the same process as the client a
// server that writes as fast as it can outruns the reader's thread when the machine is busy.)
constexpr int pieceEveryMs = 1;

// An answer of a multistatus that begins with start and goes on as more gives it.
ScriptedAnswer endlessMultistatus(const QByteArray& start, std::function<QByteArray()> more) {
    return {ScriptedAnswer::chunkedHead(207, "application/xml; charset=utf-8") +
                ScriptedAnswer::chunk(multistatusHead + start),
            std::move(more), pieceEveryMs, false};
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

    void loginChallenges_readAsServersWriteThem_data();
    void loginChallenges_readAsServersWriteThem();
    void digest_answersAsTheStandardsExampleDoes_data();
    void digest_answersAsTheStandardsExampleDoes();
    void digestOnlyServer_setUpAndSync_data();
    void digestOnlyServer_setUpAndSync();
    void digestOnlyServer_wrongPassword_refusedAfterAProperAnswer();
    void digest_staleNonce_answeredAgain();
    void unknownLoginScheme_saidAsSuch();
    void bookSetUpBefore_readsItsAccountAndGainsTheNewColumns();

    void endlessAnswer_stopsTheCallWithBoundedMemory_data();
    void endlessAnswer_stopsTheCallWithBoundedMemory();
    void endlessAnswer_stopsTheSyncAndChangesNothing_data();
    void endlessAnswer_stopsTheSyncAndChangesNothing();

    void stalledAnswer_failsItsRequest_data();
    void stalledAnswer_failsItsRequest();
    void drip_isStoppedByTheDeadline();
    void syncTimeout_stopsADripAndKeepsWhatItDid();
    void syncTimeout_takesWholeSeconds_data();
    void syncTimeout_takesWholeSeconds();

    void serverWithoutSyncCollection_isAskedOnlyThePropfindAfterTheFirstSync();
    void syncCollectionFailingOnce_isAskedAgainNextTime();

    void networkErrors_areSaidInItalian_data();
    void networkErrors_areSaidInItalian();
    void xmlErrors_areSaidInItalianWithTheirPlace_data();
    void xmlErrors_areSaidInItalianWithTheirPlace();
    void closedPort_isSaidInItalian();
    void cutListing_isSaidInItalian();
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

void TestBrokenServer::loginChallenges_readAsServersWriteThem_data() {
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArrayList>("schemes");
    QTest::addColumn<QByteArray>("realm"); // of the last challenge
    QTest::addColumn<QByteArray>("qop");
    QTest::newRow("sabre/dav") << QByteArray(R"(Digest realm="SabreDAV", qop="auth", nonce="5f1c", opaque="abc")")
                               << QByteArrayList{"digest"} << QByteArray("SabreDAV") << QByteArray("auth");
    QTest::newRow("two in one field, a comma quoted")
        << QByteArray(R"(Basic realm="a, b", DIGEST realm="c", qop="auth,auth-int", nonce=xyz, algorithm=SHA-256)")
        << QByteArrayList{"basic", "digest"} << QByteArray("c") << QByteArray("auth,auth-int");
    QTest::newRow("one a line, an escape") << QByteArray("Digest realm=\"r\\\"q\", nonce=\"n\"\nBasic realm=\"x\"\n")
                                           << QByteArrayList{"digest", "basic"} << QByteArray("x") << QByteArray();
    QTest::newRow("a token68") << QByteArray("Negotiate YIIB9wYGKwYBBQUCoIIB6zCC==") << QByteArrayList{"negotiate"}
                               << QByteArray() << QByteArray();
}

void TestBrokenServer::loginChallenges_readAsServersWriteThem() {
    QFETCH(QByteArray, fields);
    QFETCH(QByteArrayList, schemes);
    QFETCH(QByteArray, realm);
    QFETCH(QByteArray, qop);
    const std::vector<LoginChallenge> challenges = readLoginChallenges(fields);
    QByteArrayList read;
    for (const LoginChallenge& challenge : challenges)
        read << challenge.scheme;
    QCOMPARE(read, schemes);
    QCOMPARE(challenges.back().parameters.value("realm"), realm);
    QCOMPARE(challenges.back().parameters.value("qop"), qop);
    if (QTest::currentDataTag() == QByteArray("one a line, an escape"))
        QCOMPARE(challenges.front().parameters.value("realm"), QByteArray("r\"q"));
}

void TestBrokenServer::digest_answersAsTheStandardsExampleDoes_data() {
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<QByteArray>("response");
    QTest::newRow("MD5") << QByteArray("MD5") << QByteArray("8ca523f5e9506fed4657c9700eebdbec");
    QTest::newRow("SHA-256") << QByteArray("SHA-256")
                             << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
}

void TestBrokenServer::digest_answersAsTheStandardsExampleDoes() {
    QFETCH(QByteArray, algorithm);
    QFETCH(QByteArray, response);
    // The example of RFC 7616, section 3.9.1.
    const std::vector<LoginChallenge> challenges =
        readLoginChallenges(R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=)" + algorithm +
                            R"(, nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
                            R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")");
    std::optional<DigestLogin> login =
        DigestLogin::answeringBest(challenges, "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
    QVERIFY(login);
    const QByteArray field =
        login->authorization(QStringLiteral("Mufasa"), QStringLiteral("Circle of Life"), "GET", "/dir/index.html", {});
    QVERIFY2(field.startsWith("Digest username=\"Mufasa\", realm=\"http-auth@example.org\", "
                              "uri=\"/dir/index.html\", algorithm=" +
                              algorithm),
             field.constData());
    QVERIFY2(field.contains(", nc=00000001, cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\", qop=auth, "
                            "response=\"" +
                            response + "\", opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""),
             field.constData());
    // The next request counts on.
    QVERIFY(login->authorization(QStringLiteral("Mufasa"), QStringLiteral("Circle of Life"), "GET", "/", {})
                .contains(", nc=00000002,"));
    // Of both, SHA-256.
    std::vector<LoginChallenge> both = readLoginChallenges(
        R"(Digest realm="r", nonce="n", algorithm=MD5, Digest realm="r", nonce="n", algorithm=SHA-256)");
    QVERIFY(DigestLogin::answeringBest(both, "c")
                ->authorization(u"a"_qs, u"b"_qs, "GET", "/", {})
                .contains("algorithm=SHA-256"));
    QVERIFY(
        !DigestLogin::answeringBest(readLoginChallenges(R"(Digest realm="r", nonce="n", algorithm=SHA-512-256)"), "c"));
}

void TestBrokenServer::digestOnlyServer_setUpAndSync_data() {
    QTest::addColumn<FakeCalDavServer::Login>("login");
    QTest::newRow("MD5") << FakeCalDavServer::Login::DigestMd5;
    QTest::newRow("SHA-256") << FakeCalDavServer::Login::DigestSha256;
}

void TestBrokenServer::digestOnlyServer_setUpAndSync() {
    QFETCH(FakeCalDavServer::Login, login);
    BookOnFakeServer fake(login);
    const ToolRun set = fake.setUp();
    QVERIFY2(set.code == 0, qPrintable(set.err));
    QVERIFY2(set.out.contains(u"(trovato)"), qPrintable(set.out));
    QVERIFY2(fake.status().out.contains(u"Accesso al server: Digest.\n"), qPrintable(fake.status().out));
    const std::size_t afterSetUp = fake.server.requests().size();
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    fake.server.write(QStringLiteral("/cal/p.ics"), calendarEvent("p", "Palestra"));
    const ToolRun synced = fake.sync();
    QVERIFY2(synced.code == 0, qPrintable(synced.err));
    QCOMPARE(synced.out, QStringLiteral("Sincronizzazione: 1 inviato, 1 ricevuto, 0 eliminati, 0 conflitti.\n"));
    QCOMPARE(fake.server.resources().size(), std::size_t(2));
    // After set-up, the password never goes as Basic: the first request waits for the challenge.
    const std::vector<ScriptedRequest> requests = fake.server.requests();
    QVERIFY(requests.size() > afterSetUp + 2);
    QVERIFY(requests[afterSetUp].header("authorization").isEmpty());
    for (std::size_t i = afterSetUp + 1; i < requests.size(); ++i)
        QVERIFY2(requests[i].header("authorization").startsWith("Digest "), requests[i].method.constData());
}

void TestBrokenServer::digestOnlyServer_wrongPassword_refusedAfterAProperAnswer() {
    BookOnFakeServer fake(FakeCalDavServer::Login::DigestSha256);
    const ToolRun refused = fake.run({QStringLiteral("sync"), QStringLiteral("setup"),
                                      fake.server.calendarUrl().toString(), QStringLiteral("--user"), user},
                                     QStringLiteral("Sbagliata\n"));
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(u"il server ha rifiutato utente o password"), qPrintable(refused.err));
    int digestAnswers = 0;
    for (const ScriptedRequest& request : fake.server.requests())
        if (request.header("authorization").startsWith("Digest ") &&
            request.header("authorization").contains("algorithm=SHA-256"))
            ++digestAnswers;
    QCOMPARE(digestAnswers, 1);
}

void TestBrokenServer::digest_staleNonce_answeredAgain() {
    // The first answer's nonce is said to be stale; the answer to the new one is taken.
    ScriptedServer server([](const ScriptedRequest& request) {
        const QByteArray authorization = request.header("authorization");
        if (authorization.contains("nonce=\"second\""))
            return ScriptedAnswer::multistatus(
                R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>/cal/</D:href><D:propstat><D:prop>)"
                R"(<D:resourcetype><D:collection/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status>)"
                R"(</D:propstat></D:response></D:multistatus>)");
        const QByteArray nonce = authorization.contains("nonce=\"first\"") ? "second\", stale=true" : "first\"";
        return ScriptedAnswer::of(401, {},
                                  {{"WWW-Authenticate", "Digest realm=\"r\", qop=\"auth\", nonce=\"" + nonce}});
    });
    CalDavClient client(accountOf(server.url(QStringLiteral("/cal/"))));
    const std::optional<SyncFailure> failure = syncFailureOf([&] { client.changesSince({}); });
    QVERIFY2(!failure, qPrintable(failure ? failure->description() : QString()));
}

void TestBrokenServer::unknownLoginScheme_saidAsSuch() {
    BookOnFakeServer fake;
    fake.server.intercept([](const ScriptedRequest&) -> std::optional<ScriptedAnswer> {
        return ScriptedAnswer::of(401, {}, {{"WWW-Authenticate", "Negotiate"}});
    });
    const ToolRun refused = fake.setUp();
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(u"il server chiede un accesso di tipo negotiate, che Vant non sa dare"),
             qPrintable(refused.err));
    QVERIFY(!refused.err.contains(u"rifiutato utente o password"));
}

void TestBrokenServer::bookSetUpBefore_readsItsAccountAndGainsTheNewColumns() {
    BookOnFakeServer fake;
    const QString url = fake.server.calendarUrl().toString();
    {
        // The tables as the version before these columns made them.
        Database database;
        database.open(fake.book.path(), TestBook::password);
        database.execute("CREATE TABLE vant_sync_account (id INTEGER PRIMARY KEY CHECK (id = 1), server_url TEXT NOT "
                         "NULL, calendar_url TEXT NOT NULL, user TEXT NOT NULL, calendar_name TEXT NOT NULL, "
                         "trusted_certificate TEXT NOT NULL, allow_http INTEGER NOT NULL, sync_token BLOB, last_sync "
                         "TEXT, last_failure TEXT, failure_reason TEXT, token_generation INTEGER NOT NULL DEFAULT 0)");
        database.execute("CREATE TABLE vant_sync_item (uid TEXT PRIMARY KEY, event_id INTEGER UNIQUE, href TEXT NOT "
                         "NULL, etag BLOB NOT NULL, born_on_server INTEGER NOT NULL, rule_in_days INTEGER NOT NULL, "
                         "synced_due INTEGER, synced_rip INTEGER, synced_text TEXT, created_generation INTEGER NOT "
                         "NULL DEFAULT 0, server_copy BLOB, pending_due INTEGER, pending_rip INTEGER, pending_text "
                         "TEXT, fingerprint INTEGER)");
        database.execute("CREATE TABLE vant_sync_conflict (at TEXT NOT NULL, text TEXT NOT NULL)");
        database.execute("CREATE TABLE vant_sync_removal (at TEXT NOT NULL, count INTEGER NOT NULL)");
        database.execute("CREATE TABLE vant_sync_aside (href TEXT PRIMARY KEY, etag BLOB NOT NULL, uid TEXT NOT NULL, "
                         "reason TEXT NOT NULL)");
        Statement account = database.prepare(
            "INSERT INTO vant_sync_account (id, server_url, calendar_url, user, calendar_name, trusted_certificate, "
            "allow_http) VALUES (1, :url, :url, :user, 'Vant', '', 0)");
        account.bind(":url", url).bind(":user", user).run();
    }
    {
        SyncLedger ledger;
        ledger.open(fake.book.path(), TestBook::password, {.access = OpenOptions::Access::ReadOnly});
        QCOMPARE(ledger.account()->loginScheme, QStringLiteral("basic"));
        QVERIFY(!ledger.progress().withoutSyncCollection);
    }
    const ToolRun status = fake.status();
    QVERIFY2(status.code == 0 && status.out.contains(url), qPrintable(status.out + status.err));
    fake.secrets
        .entries[QStringLiteral("sync:%1@http://127.0.0.1:%2").arg(user).arg(fake.server.calendarUrl().port())] =
        serverPassword;
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    const ToolRun synced = fake.sync();
    QVERIFY2(synced.code == 0, qPrintable(synced.err));
    QCOMPARE(fake.server.resources().size(), std::size_t(1));
    SyncLedger ledger;
    ledger.open(fake.book.path(), TestBook::password);
    SyncAccountRecord account = *ledger.account();
    QCOMPARE(account.calendarUrl, url);
    account.loginScheme = QStringLiteral("digest");
    ledger.setAccount(account);
    QCOMPARE(ledger.account()->loginScheme, QStringLiteral("digest"));
    ledger.setWithoutSyncCollection(true);
    QVERIFY(ledger.progress().withoutSyncCollection);
}

void TestBrokenServer::endlessAnswer_stopsTheCallWithBoundedMemory_data() {
    QTest::addColumn<QByteArray>("call"); // the request whose answer has no end
    QTest::addColumn<QString>("message");
    QTest::newRow("a listing of ever more resources")
        << QByteArray("sync-collection") << "troppo grande (più di 1000 risorse)";
    QTest::newRow("a listing without sync-collection")
        << QByteArray("PROPFIND") << "troppo grande (più di 1000 risorse)";
    QTest::newRow("an href without end") << QByteArray("href") << "troppo grande (una sua parte oltre 64 KB)";
    QTest::newRow("white space without end after it")
        << QByteArray("after") << "troppo grande (una sua parte oltre 64 KB)";
    // Which comes first depends on how fast the reader goes (the sanitizers slow it): the error
    // after the root, or the cap on what arrived before the reader got to it.
    QTest::newRow("bytes without end after it") << QByteArray("garbage") << "illeggibile (|troppo grande (oltre 4 MB)";
    QTest::newRow("a multiget of one endless event") << QByteArray("calendar-multiget") << "troppo grande (oltre 1 MB)";
    QTest::newRow("an error page without end") << QByteArray("error") << "troppo grande (oltre 1 MB)";
    QTest::newRow("a length of 10 GB") << QByteArray("length") << "troppo grande (oltre 1 MB)";
}

void TestBrokenServer::endlessAnswer_stopsTheCallWithBoundedMemory() {
    QFETCH(QByteArray, call);
    QFETCH(QString, message);
    FakeCalDavServer server(user, serverPassword);
    server.write(QStringLiteral("/cal/a.ics"), calendarEvent("a", "A"));
    server.offerSyncCollection(call != "PROPFIND");
    server.intercept([call](const ScriptedRequest& request) -> std::optional<ScriptedAnswer> {
        const bool listing = request.body.contains("sync-collection") || request.method == "PROPFIND";
        if (call == "sync-collection" || call == "PROPFIND") {
            if (request.body.contains(call) || (call == "PROPFIND" && request.method == call))
                return endlessMultistatus({}, endlessResponses());
        } else if (call == "href" && listing) {
            return endlessMultistatus("<D:response><D:href>/cal/", endless("a"));
        } else if (call == "after" && listing) {
            return endlessMultistatus("</D:multistatus>", endless("    \n"));
        } else if (call == "garbage" && listing) {
            return endlessMultistatus("</D:multistatus>", endless("x"));
        } else if (call == "calendar-multiget" && request.body.contains(call)) {
            return endlessMultistatus("<D:response><D:href>/cal/a.ics</D:href><D:propstat><D:prop><C:calendar-data>",
                                      endless("DESCRIPTION:ancora\r\n"));
        } else if (call == "error" && request.body.contains("calendar-multiget")) {
            return ScriptedAnswer{ScriptedAnswer::chunkedHead(500, "text/html"), endless("<p>errore</p>"), pieceEveryMs,
                                  false};
        } else if (call == "length" && request.body.contains("calendar-multiget")) {
            return ScriptedAnswer{"HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: "
                                  "10737418240\r\nConnection: close\r\n\r\n" +
                                      multistatusHead,
                                  [] { return QByteArray(65536, ' '); }, pieceEveryMs, false};
        }
        return std::nullopt;
    });
    CalDavClient client(accountOf(server.calendarUrl()));
    client.setLimits({.heldBytes = 1 << 20, .streamedBytes = 4 << 20, .responseBytes = 64 << 10, .listed = 1000});
    const bool fetching = call == "calendar-multiget" || call == "error" || call == "length";
    const std::optional<SyncFailure> failure = syncFailureOf([&] {
        if (fetching)
            client.fetch({QStringLiteral("/cal/a.ics")});
        else
            client.changesSince({});
    });
    QVERIFY(failure);
    QCOMPARE(failure->reason(), Reason::UnreadableAnswer);
    const QStringList messages = message.split(u'|');
    QVERIFY2(std::any_of(messages.begin(), messages.end(),
                         [&](const QString& one) {
                             return failure->description().startsWith(QStringLiteral("risposta del server ") + one);
                         }),
             qPrintable(failure->description()));
    // The client let the answer go, and goes on with the next request.
    QTRY_VERIFY(server.abandoned() >= 1);
    server.intercept({});
    QCOMPARE(client.fetch({QStringLiteral("/cal/a.ics")}).size(), std::size_t(1));
}

void TestBrokenServer::endlessAnswer_stopsTheSyncAndChangesNothing_data() {
    QTest::addColumn<QByteArray>("call");
    QTest::newRow("an href without end") << QByteArray("sync-collection");
    QTest::newRow("a multiget without end") << QByteArray("calendar-multiget");
}

void TestBrokenServer::endlessAnswer_stopsTheSyncAndChangesNothing() {
    QFETCH(QByteArray, call);
    BookOnFakeServer fake;
    QCOMPARE(fake.setUp().code, 0);
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    fake.server.write(QStringLiteral("/cal/a.ics"), calendarEvent("a", "Palestra"));
    fake.server.intercept([call](const ScriptedRequest& request) -> std::optional<ScriptedAnswer> {
        if (!request.body.contains(call))
            return std::nullopt;
        if (call == "sync-collection")
            return endlessMultistatus("<D:response><D:href>/cal/", endless("abcdefgh"));
        return endlessMultistatus("<D:response><D:href>/cal/a.ics</D:href><D:propstat><D:prop><C:calendar-data>",
                                  endless("DESCRIPTION:ancora\r\n"));
    });
    const std::vector<StoredEvent> before = fake.book.events();
    const ToolRun stopped = fake.sync();
    QCOMPARE(stopped.code, 1);
    QVERIFY2(stopped.err.contains(u"risposta del server troppo grande (") &&
                 stopped.err.contains(u"la sincronizzazione si è fermata prima di usarla"),
             qPrintable(stopped.err));
    QCOMPARE(fake.book.events(), before);
    QCOMPARE(fake.server.count("PUT"), 0);
    fake.server.intercept({});
    QVERIFY(fake.sync().out.startsWith(u"Sincronizzazione: 1 inviato, 1 ricevuto"));
}

void TestBrokenServer::stalledAnswer_failsItsRequest_data() {
    QTest::addColumn<QByteArray>("call");
    QTest::addColumn<QByteArray>("begun"); // what the server sends before it stalls
    const QByteArray partial = ScriptedAnswer::chunkedHead(207, "application/xml") +
                               ScriptedAnswer::chunk(multistatusHead + "<D:response><D:href>/cal/a.ics</D:hr");
    QTest::newRow("a listing half-way") << QByteArray("changes") << partial;
    QTest::newRow("a listing after its head")
        << QByteArray("changes") << ScriptedAnswer::chunkedHead(207, "application/xml");
    QTest::newRow("a multiget half-way") << QByteArray("fetch") << partial;
    QTest::newRow("the answer to a put") << QByteArray("put")
                                         << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 40\r\n\r\nCrea");
}

void TestBrokenServer::stalledAnswer_failsItsRequest() {
    QFETCH(QByteArray, call);
    QFETCH(QByteArray, begun);
    ScriptedServer server([&](const ScriptedRequest&) { return ScriptedAnswer{begun, {}, 0, true}; });
    CalDavClient client(accountOf(server.url(QStringLiteral("/cal/"))));
    client.setStallLimit(std::chrono::milliseconds(500));
    const std::optional<SyncFailure> failure = syncFailureOf([&] {
        if (call == "changes")
            client.changesSince({});
        else if (call == "fetch")
            client.fetch({QStringLiteral("/cal/a.ics")});
        else
            client.put(QStringLiteral("/cal/a.ics"), calendarEvent("a", "A"), {});
    });
    QVERIFY(failure);
    QCOMPARE(failure->reason(), Reason::Unreachable);
    QCOMPARE(failure->description(), QStringLiteral("server non raggiungibile (nessun dato da 500 millisecondi)"));
}

void TestBrokenServer::drip_isStoppedByTheDeadline() {
    // A byte every 100 ms: never a stall, never an end.
    ScriptedServer server([](const ScriptedRequest&) {
        return ScriptedAnswer{ScriptedAnswer::chunkedHead(207, "application/xml") +
                                  ScriptedAnswer::chunk(multistatusHead),
                              [] { return ScriptedAnswer::chunk(" "); }, 100, false};
    });
    CalDavClient client(accountOf(server.url(QStringLiteral("/cal/"))));
    client.setStallLimit(std::chrono::milliseconds(500));
    client.setDeadline(QDeadlineTimer(1500));
    const std::optional<SyncFailure> failure = syncFailureOf([&] { client.changesSince({}); });
    QVERIFY(failure);
    QCOMPARE(failure->reason(), Reason::Unreachable);
    QCOMPARE(failure->description(),
             QStringLiteral("server non raggiungibile (tempo massimo della sincronizzazione scaduto)"));
}

void TestBrokenServer::syncTimeout_stopsADripAndKeepsWhatItDid() {
    BookOnFakeServer fake;
    QCOMPARE(fake.setUp().code, 0);
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    fake.book.add(QDate(2027, 3, 11), 0, QStringLiteral("Palestra"));
    const auto puts = std::make_shared<std::atomic<int>>(0);
    fake.server.intercept([puts](const ScriptedRequest& request) -> std::optional<ScriptedAnswer> {
        // The second write's answer comes a byte a second.
        if (request.method != "PUT" || ++*puts != 2)
            return std::nullopt;
        return ScriptedAnswer{"HTTP/1.1 201 Created\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n",
                              [] { return QByteArray("x"); }, 1000, false};
    });
    const ToolRun stopped = fake.sync({QStringLiteral("--timeout"), QStringLiteral("3")});
    QCOMPARE(stopped.code, 1);
    QVERIFY2(stopped.err.contains(u"server non raggiungibile (tempo massimo della sincronizzazione scaduto), dopo 3 "
                                  u"secondi: quanto fatto è conservato"),
             qPrintable(stopped.err));
    QCOMPARE(fake.server.resources().size(), std::size_t(1));
    // The book's lock is free, and the next sync sends only what was left.
    fake.server.intercept({});
    const ToolRun next = fake.sync();
    QVERIFY2(next.code == 0, qPrintable(next.err));
    QCOMPARE(next.out, QStringLiteral("Sincronizzazione: 1 inviato, 0 ricevuti, 0 eliminati, 0 conflitti.\n"));
    QCOMPARE(fake.server.resources().size(), std::size_t(2));
    QCOMPARE(fake.book.events().size(), std::size_t(2));
}

void TestBrokenServer::syncTimeout_takesWholeSeconds_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::newRow("no limit") << QStringList{"sync", "--timeout", "0"} << 0;
    QTest::newRow("seconds") << QStringList{"sync", "--timeout", "30"} << 0;
    QTest::newRow("words") << QStringList{"sync", "--timeout", "presto"} << 2;
    QTest::newRow("below zero") << QStringList{"sync", "--timeout", "-5"} << 2;
    QTest::newRow("with set-up") << QStringList{"sync", "setup", "http://127.0.0.1:1/", "--timeout", "5"} << 2;
}

void TestBrokenServer::syncTimeout_takesWholeSeconds() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    BookOnFakeServer fake;
    QCOMPARE(fake.setUp().code, 0);
    const ToolRun run = fake.run(arguments);
    QCOMPARE(run.code, code);
    if (arguments.contains(u"presto"))
        QVERIFY2(run.err.contains(u"--timeout vuole i secondi"), qPrintable(run.err));
}

void TestBrokenServer::serverWithoutSyncCollection_isAskedOnlyThePropfindAfterTheFirstSync() {
    BookOnFakeServer fake;
    fake.server.offerSyncCollection(false);
    QCOMPARE(fake.setUp().code, 0);
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    QCOMPARE(fake.sync().code, 0);
    QCOMPARE(fake.server.count("REPORT", "sync-collection"), 1);
    const int listings = fake.server.count("PROPFIND");
    fake.server.write(QStringLiteral("/cal/p.ics"), calendarEvent("p", "Palestra"));
    const ToolRun second = fake.sync();
    QCOMPARE(second.out, QStringLiteral("Sincronizzazione: 0 inviati, 1 ricevuto, 0 eliminati, 0 conflitti.\n"));
    QCOMPARE(fake.sync().code, 0);
    QCOMPARE(fake.server.count("REPORT", "sync-collection"), 1);
    QCOMPARE(fake.server.count("PROPFIND"), listings + 2);
    QVERIFY2(fake.status().out.contains(u"Il server non offre sync-collection"), qPrintable(fake.status().out));
    // A set-up asks again, for a server that gained it since.
    fake.server.offerSyncCollection(true);
    QCOMPARE(fake.setUp().code, 0);
    QCOMPARE(fake.sync().code, 0);
    QCOMPARE(fake.server.count("REPORT", "sync-collection"), 2);
    QVERIFY(!fake.status().out.contains(u"Il server non offre sync-collection"));
}

// A server error may pass: it says nothing of whether the server has the report.
void TestBrokenServer::syncCollectionFailingOnce_isAskedAgainNextTime() {
    BookOnFakeServer fake;
    QCOMPARE(fake.setUp().code, 0);
    const auto reports = std::make_shared<std::atomic<int>>(0);
    fake.server.intercept([reports](const ScriptedRequest& request) -> std::optional<ScriptedAnswer> {
        if (request.method == "REPORT" && request.body.contains("sync-collection") && ++*reports == 1)
            return ScriptedAnswer::of(500);
        return std::nullopt;
    });
    fake.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
    const ToolRun first = fake.sync();
    QVERIFY2(first.code == 0, qPrintable(first.err));
    QCOMPARE(fake.server.resources().size(), std::size_t(1));
    QCOMPARE(fake.sync().code, 0);
    QCOMPARE(fake.server.count("REPORT", "sync-collection"), 2);
    QVERIFY(!fake.status().out.contains(u"Il server non offre sync-collection"));
}

void TestBrokenServer::networkErrors_areSaidInItalian_data() {
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("words");
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << "connessione rifiutata";
    QTest::newRow("closed") << QNetworkReply::RemoteHostClosedError << "il server ha chiuso la connessione";
    QTest::newRow("no such host") << QNetworkReply::HostNotFoundError << "nome del server non trovato";
    QTest::newRow("timeout") << QNetworkReply::TimeoutError << "tempo scaduto";
    QTest::newRow("aborted at the deadline") << QNetworkReply::OperationCanceledError << "tempo scaduto";
    QTest::newRow("TLS handshake") << QNetworkReply::SslHandshakeFailedError
                                   << "connessione cifrata (TLS) non stabilita";
    QTest::newRow("network down for now")
        << QNetworkReply::TemporaryNetworkFailureError << "rete momentaneamente non disponibile";
    QTest::newRow("no network") << QNetworkReply::NetworkSessionFailedError << "rete non disponibile";
    QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << "connessione rifiutata dal proxy";
    QTest::newRow("proxy closed") << QNetworkReply::ProxyConnectionClosedError << "il proxy ha chiuso la connessione";
    QTest::newRow("no proxy") << QNetworkReply::ProxyNotFoundError << "proxy non trovato";
    QTest::newRow("proxy timeout") << QNetworkReply::ProxyTimeoutError << "tempo scaduto con il proxy";
    QTest::newRow("proxy login") << QNetworkReply::ProxyAuthenticationRequiredError << "il proxy chiede un accesso";
    QTest::newRow("broken HTTP") << QNetworkReply::ProtocolFailure << "risposta HTTP non valida";
    QTest::newRow("unknown network error") << QNetworkReply::UnknownNetworkError << "errore di rete";
    QTest::newRow("one with an HTTP status") << QNetworkReply::ContentNotFoundError << "errore di rete (codice 203)";
}

void TestBrokenServer::networkErrors_areSaidInItalian() {
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, words);
    QCOMPARE(networkErrorWords(error), words);
}

void TestBrokenServer::xmlErrors_areSaidInItalianWithTheirPlace_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("raisedByTheReader");
    QTest::newRow("cut short") << multistatusHead + "\n<D:response><D:href>/cal/a.ics</D:href>"
                               << "l'XML finisce a metà, alla riga 2, colonna 39" << false;
    QTest::newRow("tags that do not match") << multistatusHead + "\n<D:response>\n</D:multistatus>"
                                            << "XML non ben formato alla riga 3, colonna 16" << false;
    // Where Qt's decoder finds it is not where the byte is: no place is said.
    QTest::newRow("bytes that are no UTF-8") << multistatusHead + "\n<D:response><D:href>/cal/\xE8.ics"
                                             << "byte che non sono testo nella codifica del documento" << false;
    QTest::newRow("raised by the reader") << multistatusHead + "<D:response></D:response></D:multistatus>"
                                          << "una risposta senza href" << true;
}

void TestBrokenServer::xmlErrors_areSaidInItalianWithTheirPlace() {
    QFETCH(QByteArray, body);
    QFETCH(QString, words);
    MultistatusReader reader;
    QVERIFY(!reader.read(body));
    QCOMPARE(reader.errorString(), words);
    // Qt's own words (English) are not among them.
    QFETCH(bool, raisedByTheReader);
    if (raisedByTheReader)
        return;
    QXmlStreamReader qt(body);
    while (!qt.atEnd())
        qt.readNext();
    QVERIFY(qt.hasError());
    QVERIFY2(!reader.errorString().contains(qt.errorString()), qPrintable(qt.errorString()));
}

// A port that nobody listens on, on this machine: set-up and sync say so in Italian.
void TestBrokenServer::closedPort_isSaidInItalian() {
    BookOnFakeServer fake;
    QCOMPARE(fake.setUp().code, 0);
    quint16 closed = 0;
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        closed = listener.serverPort();
    }
    QUrl url = fake.server.calendarUrl();
    url.setPort(closed);
    const ToolRun setUp = fake.setUp(url);
    QCOMPARE(setUp.code, 1);
    QVERIFY2(setUp.err.contains(u"server non raggiungibile (connessione rifiutata)"), qPrintable(setUp.err));
    QVERIFY2(!setUp.err.contains(u"refused", Qt::CaseInsensitive), qPrintable(setUp.err));

    // The sync of a book set up before, whose server is gone.
    {
        SyncLedger ledger;
        ledger.open(fake.book.path(), TestBook::password);
        SyncAccountRecord account = *ledger.account();
        account.serverUrl = url.toString();
        account.calendarUrl = url.toString();
        ledger.setAccount(account);
    }
    // Its password is kept by the server's origin.
    const QString port = u':' + QString::number(fake.server.calendarUrl().port());
    std::map<QString, QString> moved;
    for (const auto& [key, password] : fake.secrets.entries)
        if (key.startsWith(u"sync:") && key.endsWith(port))
            moved[key.chopped(port.size()) + u':' + QString::number(closed)] = password;
    QCOMPARE(moved.size(), std::size_t(1));
    fake.secrets.entries.merge(moved);
    const ToolRun sync = fake.sync();
    QCOMPARE(sync.code, 1);
    QVERIFY2(sync.err.contains(u"server non raggiungibile (connessione rifiutata)"), qPrintable(sync.err));
    QVERIFY2(!sync.err.contains(u"refused", Qt::CaseInsensitive), qPrintable(sync.err));
}

void TestBrokenServer::cutListing_isSaidInItalian() {
    BookOnFakeServer fake;
    QCOMPARE(fake.setUp().code, 0);
    fake.server.intercept([](const ScriptedRequest& request) -> std::optional<ScriptedAnswer> {
        if (request.method != "REPORT" || !request.body.contains("sync-collection"))
            return std::nullopt;
        return ScriptedAnswer::multistatus(multistatusHead + "<D:response><D:href>/cal/a.ics</D:href>");
    });
    const ToolRun sync = fake.sync();
    QCOMPARE(sync.code, 1);
    QVERIFY2(sync.err.contains(u"risposta del server illeggibile (l'XML finisce a metà, alla riga 1"),
             qPrintable(sync.err));
    QVERIFY2(!sync.err.contains(u"Premature"), qPrintable(sync.err));
}

QTEST_GUILESS_MAIN(TestBrokenServer)
#include "test_broken_server.moc"
