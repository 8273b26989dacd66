// The CalDAV client against real servers (Radicale and Xandikos, started here on 127.0.0.1): finding
// the calendar, conditional writes, listings with and without a sync token, fetching, what every
// kind of broken answer becomes, plain HTTP and certificates, cancelling and deadlines. What the
// servers hold is checked through another device's plain requests.
#include "support/calendar_server.h"
#include "support/faulty_proxy.h"
#include "support/other_device.h"
#include "sync/arriving_body.h"
#include "sync/caldav_client.h"
#include "sync/multistatus_reader.h"
#include "sync/sync_failure.h"

#include <QFileInfo>
#include <QIODevice>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <thread>

using vant::CalDavClient;
using vant::CollectionChanges;
using vant::findCalendar;
using vant::FoundCalendar;
using vant::ServerAccount;
using vant::SyncFailure;
using vant::WriteResult;
using vant::test::CalendarServer;
using vant::test::FaultyProxy;
using vant::test::OtherDevice;
using Reason = SyncFailure::Reason;
using Outcome = WriteResult::Outcome;

Q_DECLARE_METATYPE(CalendarServer::Kind)
Q_DECLARE_METATYPE(FaultyProxy::Fault)
Q_DECLARE_METATYPE(SyncFailure::Reason)

namespace {

std::optional<SyncFailure> syncFailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const SyncFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

ServerAccount accountOf(const CalendarServer& server, const QUrl& calendar) {
    ServerAccount account;
    account.calendarUrl = calendar;
    account.user = server.user();
    account.password = server.password();
    return account;
}

// The calendars' home, by what each server is known to use.
QString homeOf(const CalendarServer& server) {
    return server.kind() == CalendarServer::Kind::Radicale ? QStringLiteral("/%1/").arg(server.user())
                                                           : QStringLiteral("/user/calendars/");
}

QString decoded(const QString& href) {
    return QUrl::fromPercentEncoding(href.toUtf8());
}

std::set<QString> decodedSet(const QStringList& hrefs) {
    std::set<QString> result;
    for (const QString& href : hrefs)
        result.insert(decoded(href));
    return result;
}

std::map<QString, QByteArray> decodedVersions(const std::vector<vant::ItemVersion>& versions) {
    std::map<QString, QByteArray> result;
    for (const vant::ItemVersion& version : versions)
        result[decoded(version.href)] = version.etag;
    return result;
}

std::map<QString, QByteArray> decodedVersions(const std::map<QString, QByteArray>& versions) {
    std::map<QString, QByteArray> result;
    for (const auto& [href, etag] : versions)
        result[decoded(href)] = etag;
    return result;
}

void addServerRows() {
    QTest::addColumn<CalendarServer::Kind>("kind");
    QTest::newRow("radicale") << CalendarServer::Kind::Radicale;
    QTest::newRow("xandikos") << CalendarServer::Kind::Xandikos;
}

// A port that takes connections and never answers.
class SilentServer {
public:
    SilentServer() { server_.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/cal/").arg(server_.serverPort())); }

private:
    QTcpServer server_;
};

// A self-signed certificate for 127.0.0.1 made by openssl, and its SHA-256 as openssl prints it.
struct SelfSignedCertificate {
    QTemporaryDir folder;
    CalendarServer::Tls tls;
    QString opensslFingerprint; // "AB:CD:…"

    bool make() {
        tls = {folder.filePath(QStringLiteral("cert.pem")), folder.filePath(QStringLiteral("key.pem"))};
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), tls.key,
                       QStringLiteral("-out"), tls.certificate, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
            return false;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                       QStringLiteral("-sha256"), QStringLiteral("-in"), tls.certificate});
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
            return false;
        opensslFingerprint =
            QString::fromLatin1(openssl.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
        return opensslFingerprint.size() == 95;
    }
};

} // namespace

class TestCalDavClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheNamedCalendarFromEveryStart_data();
    void findsTheNamedCalendarFromEveryStart();
    void usesACalendarUrlAsItIs_data();
    void usesACalendarUrlAsItIs();
    void makesVantOnceAndFindsItAfter_data();
    void makesVantOnceAndFindsItAfter();
    void namesTheCalendarsThereWhenOneIsMissing_data();
    void namesTheCalendarsThereWhenOneIsMissing();
    void refusesAWrongPassword();
    void sendsTheLoginOnlyToItsOrigin();
    void keepsTheDataOverARestart_data();
    void keepsTheDataOverARestart();

    void writesOnlyOnTheExpectedVersion_data();
    void writesOnlyOnTheExpectedVersion();
    void encodesTheUidInTheHref_data();
    void encodesTheUidInTheHref();

    void listsChangesSinceAToken_data();
    void listsChangesSinceAToken();
    void leavesOutWhatIsNoCalendarObject_data();
    void leavesOutWhatIsNoCalendarObject();
    void listsAllOnARefusedToken_data();
    void listsAllOnARefusedToken();
    void fetchesInBatchesLeavingOutTheMissing_data();
    void fetchesInBatchesLeavingOutTheMissing();

    void turnsEveryBrokenAnswerIntoAReason_data();
    void turnsEveryBrokenAnswerIntoAReason();
    void refusesPlainHttpBeyondThisMachine_data();
    void refusesPlainHttpBeyondThisMachine();
    void trustsACertificateOnlyByItsFingerprint();
    void readsFingerprintsInBothForms_data();
    void readsFingerprintsInBothForms();
    void readsMultistatusInAnyShape_data();
    void readsMultistatusInAnyShape();
    void refusesWhatIsNoMultistatus_data();
    void refusesWhatIsNoMultistatus();
    void readsTheConditionsOfAnError();
    void stopsOnTheCancelFlagAndTheDeadline();
    void worksOnAWorkerThread();
};

void TestCalDavClient::findsTheNamedCalendarFromEveryStart_data() {
    QTest::addColumn<CalendarServer::Kind>("kind");
    QTest::addColumn<QString>("start");
    for (const auto& [name, kind] : {std::pair{"radicale", CalendarServer::Kind::Radicale},
                                     std::pair{"xandikos", CalendarServer::Kind::Xandikos}}) {
        QTest::addRow("%s root", name) << kind << QStringLiteral("/");
        QTest::addRow("%s no path", name) << kind << QString();
        QTest::addRow("%s well-known", name) << kind << QStringLiteral("/.well-known/caldav");
        QTest::addRow("%s principal", name)
            << kind << (kind == CalendarServer::Kind::Radicale ? QStringLiteral("/alice/") : QStringLiteral("/user/"));
    }
}

void TestCalDavClient::findsTheNamedCalendarFromEveryStart() {
    QFETCH(CalendarServer::Kind, kind);
    QFETCH(QString, start);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    QUrl url = server.rootUrl();
    url.setPath(start);
    const FoundCalendar found = findCalendar(url, accountOf(server, {}), server.calendarName());
    QCOMPARE(found.url, server.calendarUrl());
    QCOMPARE(found.displayName, server.calendarName());
    QVERIFY(!found.created);
}

void TestCalDavClient::usesACalendarUrlAsItIs_data() {
    addServerRows();
}

void TestCalDavClient::usesACalendarUrlAsItIs() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    QString withoutSlash = server.calendarUrl().toString();
    withoutSlash.chop(1);
    for (const QUrl& url : {server.calendarUrl(), QUrl(withoutSlash)}) {
        const FoundCalendar found = findCalendar(url, accountOf(server, {}), std::nullopt);
        QCOMPARE(found.url, server.calendarUrl());
        QCOMPARE(found.displayName, server.calendarName());
        QVERIFY(!found.created);
    }
}

void TestCalDavClient::makesVantOnceAndFindsItAfter_data() {
    addServerRows();
}

void TestCalDavClient::makesVantOnceAndFindsItAfter() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    const QUrl expected = server.url(homeOf(server) + QStringLiteral("vant/"));

    const FoundCalendar made = findCalendar(server.rootUrl(), accountOf(server, {}), std::nullopt);
    QCOMPARE(made.url, expected);
    QCOMPARE(made.displayName, QStringLiteral("Vant"));
    QVERIFY(made.created);
    // It is a calendar that takes events.
    OtherDevice device(made.url, server.user(), server.password());
    QCOMPARE(device.put(QStringLiteral("a.ics"), OtherDevice::event(QStringLiteral("a"), QStringLiteral("A"))).status,
             201);

    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional(QStringLiteral("Vant"))}) {
        const FoundCalendar again = findCalendar(server.rootUrl(), accountOf(server, {}), name);
        QCOMPARE(again.url, expected);
        QCOMPARE(again.displayName, QStringLiteral("Vant"));
        QVERIFY(!again.created);
    }
    QCOMPARE(device.list().size(), std::size_t(1));
}

void TestCalDavClient::namesTheCalendarsThereWhenOneIsMissing_data() {
    addServerRows();
}

void TestCalDavClient::namesTheCalendarsThereWhenOneIsMissing() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    QCOMPARE(device.makeCalendar(homeOf(server) + QStringLiteral("lavoro/"), QStringLiteral("Lavoro")).status, 201);

    const FoundCalendar found = findCalendar(server.rootUrl(), accountOf(server, {}), QStringLiteral("Lavoro"));
    QCOMPARE(found.url, server.url(homeOf(server) + QStringLiteral("lavoro/")));
    QCOMPARE(found.displayName, QStringLiteral("Lavoro"));

    const std::optional<SyncFailure> failure =
        syncFailureOf([&] { findCalendar(server.rootUrl(), accountOf(server, {}), QStringLiteral("Assente")); });
    QVERIFY(failure);
    QCOMPARE(failure->reason(), Reason::ServerError);
    QVERIFY2(failure->description().contains(QStringLiteral("«Assente»")), qPrintable(failure->description()));
    QVERIFY2(failure->description().contains(QStringLiteral("«Lavoro»")), qPrintable(failure->description()));
    QVERIFY2(failure->description().contains(QStringLiteral("«calendar»")), qPrintable(failure->description()));
    // Asking for a name never makes a calendar.
    QCOMPARE(device.makeCalendar(homeOf(server) + QStringLiteral("vant/"), QStringLiteral("Altro")).status, 201);
    // Without one, Vant's calendar goes beside the folder that has its name.
    const FoundCalendar made = findCalendar(server.rootUrl(), accountOf(server, {}), std::nullopt);
    QCOMPARE(made.url, server.url(homeOf(server) + QStringLiteral("vant-2/")));
    QVERIFY(made.created);
    QCOMPARE(findCalendar(server.rootUrl(), accountOf(server, {}), std::nullopt).url, made.url);
}

void TestCalDavClient::refusesAWrongPassword() {
    CalendarServer server(CalendarServer::Kind::Radicale, QStringLiteral("alice"), QStringLiteral("secret"));
    QVERIFY2(server.start(), qPrintable(server.log()));
    ServerAccount account = accountOf(server, server.calendarUrl());
    account.password = QStringLiteral("Sbagliata-42");
    for (const QUrl& url : {server.rootUrl(), server.calendarUrl()}) {
        const std::optional<SyncFailure> failure = syncFailureOf([&] { findCalendar(url, account, std::nullopt); });
        QVERIFY(failure);
        QCOMPARE(failure->reason(), Reason::LoginRefused);
        QVERIFY(!failure->description().contains(account.password));
    }
    CalDavClient client(account);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { client.changesSince({}); },
             [&] { client.put(client.hrefFor(QStringLiteral("x")), OtherDevice::event("x", "X"), {}); },
             [&] { client.fetch({client.hrefFor(QStringLiteral("x"))}); }}) {
        const std::optional<SyncFailure> failure = syncFailureOf(call);
        QVERIFY(failure);
        QCOMPARE(failure->reason(), Reason::LoginRefused);
        QVERIFY(!failure->description().contains(account.password));
    }
    // Nothing was written by the refused client.
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    QVERIFY(device.list().empty());
}

// One answer, a redirect, to whoever asks; it keeps the request's Authorization header.
class RedirectingServer {
public:
    explicit RedirectingServer(const QUrl& to)
        : to_(to) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request_ += socket->readAll();
                if (!request_.contains("\r\n\r\n") || answered_)
                    return;
                answered_ = true;
                for (const QByteArray& line : request_.split('\n')) {
                    if (line.toLower().startsWith("authorization:"))
                        authorization_ = line.mid(14).trimmed();
                }
                socket->write("HTTP/1.1 301 Moved Permanently\r\nLocation: " + to_.toEncoded() +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(server_.serverPort())); }
    QByteArray authorization() const { return authorization_; }

private:
    QUrl to_;
    QTcpServer server_;
    QByteArray request_;
    QByteArray authorization_;
    bool answered_ = false;
};

void TestCalDavClient::sendsTheLoginOnlyToItsOrigin() {
    CalendarServer server(CalendarServer::Kind::Radicale);
    QVERIFY2(server.start(), qPrintable(server.log()));
    RedirectingServer redirecting(server.rootUrl());
    // The first request has the login already; the redirect to another port is another origin, which
    // is named and not followed.
    const std::optional<SyncFailure> failure =
        syncFailureOf([&] { findCalendar(redirecting.url(), accountOf(server, {}), std::nullopt); });
    QCOMPARE(redirecting.authorization(), "Basic " + QByteArray("alice:secret").toBase64());
    QVERIFY(failure);
    QCOMPARE(failure->reason(), Reason::Redirected);
    QVERIFY2(failure->description().contains(QStringLiteral("il server rimanda a ") + server.rootUrl().toString()),
             qPrintable(failure->description()));
    // Radicale's own redirect, from /.well-known/caldav, keeps it.
    QCOMPARE(
        findCalendar(server.url(QStringLiteral("/.well-known/caldav")), accountOf(server, {}), server.calendarName())
            .url,
        server.calendarUrl());
}

void TestCalDavClient::keepsTheDataOverARestart_data() {
    addServerRows();
}

void TestCalDavClient::keepsTheDataOverARestart() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    CalDavClient client(accountOf(server, server.calendarUrl()));
    const WriteResult written = client.put(client.hrefFor(QStringLiteral("r")), OtherDevice::event("r", "R"), {});
    QCOMPARE(written.outcome, Outcome::Done);
    const quint16 port = server.port();

    server.stop();
    QVERIFY(!server.isRunning());
    const std::optional<SyncFailure> down = syncFailureOf([&] { client.changesSince({}); });
    QVERIFY(down);
    QCOMPARE(down->reason(), Reason::Unreachable);

    QVERIFY2(server.restart(), qPrintable(server.log()));
    QCOMPARE(server.port(), port);
    const CollectionChanges changes = client.changesSince({});
    QCOMPARE(changes.present.size(), std::size_t(1));
    QCOMPARE(changes.present.front().etag, written.etag);
    QVERIFY(QFileInfo(server.storagePath()).isDir());
}

void TestCalDavClient::writesOnlyOnTheExpectedVersion_data() {
    addServerRows();
}

void TestCalDavClient::writesOnlyOnTheExpectedVersion() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    CalDavClient client(accountOf(server, server.calendarUrl()));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    const QString href = client.hrefFor(QStringLiteral("uno"));

    const WriteResult created = client.put(href, OtherDevice::event("uno", "Primo"), {});
    QCOMPARE(created.outcome, Outcome::Done);
    QVERIFY(!created.etag.isEmpty());
    QCOMPARE(device.list().at(href), created.etag);
    QVERIFY(device.get(href).body.contains("SUMMARY:Primo"));

    // A new resource where one is already.
    QCOMPARE(client.put(href, OtherDevice::event("uno", "Altro"), {}).outcome, Outcome::PreconditionFailed);
    const WriteResult changed = client.put(href, OtherDevice::event("uno", "Cambiato"), created.etag);
    QCOMPARE(changed.outcome, Outcome::Done);
    QVERIFY(changed.etag != created.etag);
    QCOMPARE(device.list().at(href), changed.etag);
    QVERIFY(device.get(href).body.contains("SUMMARY:Cambiato"));
    // The stale version changes nothing.
    QCOMPARE(client.put(href, OtherDevice::event("uno", "Vecchio"), created.etag).outcome, Outcome::PreconditionFailed);
    QVERIFY(device.get(href).body.contains("SUMMARY:Cambiato"));
    // The same UID under another name.
    const QString other = client.hrefFor(QStringLiteral("doppio"));
    QCOMPARE(client.put(other, OtherDevice::event("uno", "Doppio"), {}).outcome, Outcome::UidTaken);
    QCOMPARE(device.get(other).status, 404);

    QCOMPARE(client.remove(href, created.etag).outcome, Outcome::PreconditionFailed);
    QCOMPARE(device.get(href).status, 200);
    QCOMPARE(client.remove(href, changed.etag).outcome, Outcome::Done);
    QCOMPARE(device.get(href).status, 404);
    QCOMPARE(client.remove(href, changed.etag).outcome, Outcome::Gone);
    QVERIFY(device.list().empty());
}

void TestCalDavClient::encodesTheUidInTheHref_data() {
    addServerRows();
}

void TestCalDavClient::encodesTheUidInTheHref() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    CalDavClient client(accountOf(server, server.calendarUrl()));
    QCOMPARE(client.hrefFor(QStringLiteral("a/b?c#d%e")),
             server.calendarUrl().path() + QStringLiteral("a%2Fb%3Fc%23d%25e.ics"));
    // Xandikos cuts a multiget's href at a "?" even when encoded, and Radicale refuses a "/": the
    // round trip takes the rest.
    const QString uid = QStringLiteral("vant 7@libro+x:è");
    const QString href = client.hrefFor(uid);
    QCOMPARE(href, server.calendarUrl().path() + QStringLiteral("vant%207%40libro%2Bx%3A%C3%A8.ics"));

    const WriteResult written = client.put(href, OtherDevice::event(uid, "Strano"), {});
    QCOMPARE(written.outcome, Outcome::Done);
    const CollectionChanges all = client.changesSince({});
    QCOMPARE(all.present.size(), std::size_t(1));
    QCOMPARE(decoded(all.present.front().href), decoded(href));
    const std::vector<vant::RemoteItem> items = client.fetch({all.present.front().href});
    QCOMPARE(items.size(), std::size_t(1));
    QVERIFY(items.front().body.contains("SUMMARY:Strano"));
    QCOMPARE(client.remove(all.present.front().href, all.present.front().etag).outcome, Outcome::Done);
}

void TestCalDavClient::listsChangesSinceAToken_data() {
    addServerRows();
}

void TestCalDavClient::listsChangesSinceAToken() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    CalDavClient client(accountOf(server, server.calendarUrl()));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    for (const char* name : {"a", "b", "c"})
        QCOMPARE(device.put(QStringLiteral("%1.ics").arg(name), OtherDevice::event(name, name)).status, 201);

    const CollectionChanges all = client.changesSince({});
    QVERIFY(all.complete);
    QVERIFY(all.removed.isEmpty());
    QVERIFY(!all.syncToken.isEmpty());
    QCOMPARE(decodedVersions(all.present), decodedVersions(device.list()));
    QCOMPARE(all.present.size(), std::size_t(3));

    const CollectionChanges none = client.changesSince(all.syncToken);
    QVERIFY(!none.complete);
    QVERIFY(none.present.empty());
    QVERIFY(none.removed.isEmpty());

    const QString a = device.hrefOf(QStringLiteral("a.ics"));
    const QString b = device.hrefOf(QStringLiteral("b.ics"));
    const QString d = device.hrefOf(QStringLiteral("d.ics"));
    QCOMPARE(device.put(a, OtherDevice::event("a", "a changed"), device.list().at(a)).status / 100, 2);
    QCOMPARE(device.remove(b).status / 100, 2);
    QCOMPARE(device.put(d, OtherDevice::event("d", "d")).status, 201);

    const CollectionChanges changes = client.changesSince(none.syncToken.isEmpty() ? all.syncToken : none.syncToken);
    QVERIFY(!changes.complete);
    QVERIFY(!changes.syncToken.isEmpty());
    QVERIFY(changes.syncToken != all.syncToken);
    const std::map<QString, QByteArray> now = decodedVersions(device.list());
    QCOMPARE(decodedVersions(changes.present),
             (std::map<QString, QByteArray>{{decoded(a), now.at(decoded(a))}, {decoded(d), now.at(decoded(d))}}));
    QCOMPARE(decodedSet(changes.removed), std::set<QString>{decoded(b)});
}

void TestCalDavClient::leavesOutWhatIsNoCalendarObject_data() {
    QTest::addColumn<bool>("syncReport");
    QTest::newRow("sync-collection") << true;
    QTest::newRow("listing") << false;
}

// Xandikos keeps any file and any collection in a calendar.
void TestCalDavClient::leavesOutWhatIsNoCalendarObject() {
    QFETCH(bool, syncReport);
    CalendarServer server(CalendarServer::Kind::Xandikos);
    QVERIFY2(server.start(), qPrintable(server.log()));
    OtherDevice device(server.calendarUrl());
    QCOMPARE(device.put(QStringLiteral("a.ics"), OtherDevice::event("a", "a")).status, 201);
    QCOMPARE(device.put(QStringLiteral("note.txt"), "hello", {}, "text/plain").status, 201);
    QCOMPARE(device.makeCollection(device.hrefOf(QStringLiteral("sub/"))).status, 201);
    QCOMPARE(device.list().size(), std::size_t(2)); // the collection is not listed as a member

    FaultyProxy proxy(server.rootUrl());
    CalDavClient client(accountOf(server, proxy.url(server.calendarUrl())));
    if (!syncReport)
        proxy.spoilNext(FaultyProxy::Fault::ServerError, "REPORT", {}, false, 2);
    const CollectionChanges changes = client.changesSince("f00");
    QCOMPARE(proxy.spoiled(), syncReport ? 0 : 2);
    QVERIFY(changes.complete);
    QCOMPARE(changes.present.size(), std::size_t(1));
    QCOMPARE(decoded(changes.present.front().href), device.hrefOf(QStringLiteral("a.ics")));
}

void TestCalDavClient::listsAllOnARefusedToken_data() {
    addServerRows();
}

void TestCalDavClient::listsAllOnARefusedToken() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    CalDavClient client(accountOf(server, server.calendarUrl()));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    for (const char* name : {"a", "b"})
        QCOMPARE(device.put(QStringLiteral("%1.ics").arg(name), OtherDevice::event(name, name)).status, 201);

    for (const QByteArray& token : {QByteArray("http://radicale.org/ns/sync/0000"), QByteArray("bogus")}) {
        const CollectionChanges changes = client.changesSince(token);
        QVERIFY(changes.complete);
        QVERIFY(changes.removed.isEmpty());
        QCOMPARE(decodedVersions(changes.present), decodedVersions(device.list()));
        QCOMPARE(changes.present.size(), std::size_t(2));
    }
}

void TestCalDavClient::fetchesInBatchesLeavingOutTheMissing_data() {
    addServerRows();
}

void TestCalDavClient::fetchesInBatchesLeavingOutTheMissing() {
    QFETCH(CalendarServer::Kind, kind);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    CalDavClient client(accountOf(server, server.calendarUrl()));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    constexpr int count = 130; // over one batch
    QStringList hrefs;
    for (int i = 0; i < count; ++i) {
        const QString uid = QStringLiteral("evento-%1").arg(i);
        hrefs << device.hrefOf(uid + QStringLiteral(".ics"));
        QCOMPARE(device.put(hrefs.back(), OtherDevice::event(uid, QStringLiteral("Numero %1").arg(i))).status, 201);
    }
    hrefs.insert(57, device.hrefOf(QStringLiteral("mancante.ics")));

    const std::vector<vant::RemoteItem> items = client.fetch(hrefs);
    QCOMPARE(items.size(), std::size_t(count));
    const std::map<QString, QByteArray> listed = decodedVersions(device.list());
    std::set<QString> seen;
    for (const vant::RemoteItem& item : items) {
        const QString href = decoded(item.href);
        QVERIFY(seen.insert(href).second);
        QCOMPARE(item.etag, listed.at(href));
        const QString uid = href.section(QLatin1Char('/'), -1).chopped(4);
        QVERIFY2(item.body.contains("UID:" + uid.toUtf8() + "\n") || item.body.contains("UID:" + uid.toUtf8() + "\r\n"),
                 qPrintable(uid));
    }
    QCOMPARE(seen.size(), std::size_t(count));
    QVERIFY(client.fetch({}).empty());
}

void TestCalDavClient::turnsEveryBrokenAnswerIntoAReason_data() {
    QTest::addColumn<CalendarServer::Kind>("kind");
    QTest::addColumn<FaultyProxy::Fault>("fault");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("call");
    QTest::addColumn<Reason>("reason");
    using Fault = FaultyProxy::Fault;
    for (const auto& [name, kind] : {std::pair{"radicale", CalendarServer::Kind::Radicale},
                                     std::pair{"xandikos", CalendarServer::Kind::Xandikos}}) {
        QTest::addRow("%s 500 on put", name)
            << kind << Fault::ServerError << QByteArray("PUT") << "put" << Reason::ServerError;
        QTest::addRow("%s 500 on delete", name)
            << kind << Fault::ServerError << QByteArray("DELETE") << "remove" << Reason::ServerError;
        QTest::addRow("%s 500 on fetch", name)
            << kind << Fault::ServerError << QByteArray("REPORT") << "fetch" << Reason::ServerError;
        QTest::addRow("%s 500 on finding", name)
            << kind << Fault::ServerError << QByteArray("PROPFIND") << "find" << Reason::ServerError;
        QTest::addRow("%s bad xml on finding", name)
            << kind << Fault::MalformedMultistatus << QByteArray("PROPFIND") << "find" << Reason::UnreadableAnswer;
        QTest::addRow("%s bad xml on changes", name)
            << kind << Fault::MalformedMultistatus << QByteArray("REPORT") << "changes" << Reason::UnreadableAnswer;
        QTest::addRow("%s bad xml on fetch", name)
            << kind << Fault::MalformedMultistatus << QByteArray("REPORT") << "fetch" << Reason::UnreadableAnswer;
        QTest::addRow("%s bad xml on put", name)
            << kind << Fault::MalformedMultistatus << QByteArray("PUT") << "put" << Reason::UnreadableAnswer;
        QTest::addRow("%s cut on changes", name)
            << kind << Fault::CutBody << QByteArray("REPORT") << "changes" << Reason::Unreachable;
        QTest::addRow("%s cut on fetch", name)
            << kind << Fault::CutBody << QByteArray("REPORT") << "fetch" << Reason::Unreachable;
        QTest::addRow("%s closed on put", name)
            << kind << Fault::CloseWithoutAnswer << QByteArray("PUT") << "put" << Reason::Unreachable;
        QTest::addRow("%s closed on delete", name)
            << kind << Fault::CloseWithoutAnswer << QByteArray("DELETE") << "remove" << Reason::Unreachable;
        QTest::addRow("%s closed on changes", name)
            << kind << Fault::CloseWithoutAnswer << QByteArray("REPORT") << "changes" << Reason::Unreachable;
    }
}

void TestCalDavClient::turnsEveryBrokenAnswerIntoAReason() {
    QFETCH(CalendarServer::Kind, kind);
    QFETCH(FaultyProxy::Fault, fault);
    QFETCH(QByteArray, method);
    QFETCH(QString, call);
    QFETCH(Reason, reason);
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    FaultyProxy proxy(server.rootUrl());
    CalDavClient client(accountOf(server, proxy.url(server.calendarUrl())));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    const QString a = device.hrefOf(QStringLiteral("a.ics"));
    QCOMPARE(device.put(a, OtherDevice::event("a", "a")).status, 201);
    const QByteArray etag = device.list().at(a);

    // Through the proxy, unspoiled, every call answers.
    QCOMPARE(client.changesSince({}).present.size(), std::size_t(1));
    QCOMPARE(client.fetch({a}).size(), std::size_t(1));

    // Qt resends an unanswered request by itself: every attempt is closed.
    const bool closing = fault == FaultyProxy::Fault::CloseWithoutAnswer;
    proxy.spoilNext(fault, method, {}, true, closing ? 10 : 1);
    const std::optional<SyncFailure> failure = syncFailureOf([&] {
        if (call == QLatin1String("put"))
            client.put(a, OtherDevice::event("a", "changed"), etag);
        else if (call == QLatin1String("remove"))
            client.remove(a, etag);
        else if (call == QLatin1String("fetch"))
            client.fetch({a});
        else if (call == QLatin1String("changes"))
            client.changesSince({});
        else
            findCalendar(proxy.url(server.calendarUrl()), accountOf(server, {}), std::nullopt);
    });
    QVERIFY2(failure, "the call answered");
    QCOMPARE(failure->reason(), reason);
    if (closing) {
        QVERIFY(proxy.spoiled() >= 1);
        proxy.heal();
    } else {
        QCOMPARE(proxy.spoiled(), 1);
    }
    QVERIFY(!proxy.pending());
    QVERIFY(!failure->description().contains(server.password()) || server.password().isEmpty());
    // The proxy passes the next requests as they are.
    QVERIFY(client.changesSince({}).complete);
}

void TestCalDavClient::refusesPlainHttpBeyondThisMachine_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowHttp");
    QTest::addColumn<Reason>("reason");
    QTest::newRow("documentation address") << "http://192.0.2.1/cal/" << false << Reason::NotAllowed;
    QTest::newRow("documentation IPv6") << "http://[2001:db8::1]/cal/" << false << Reason::NotAllowed;
    QTest::newRow("a name") << "http://calendario.example.invalid/cal/" << false << Reason::NotAllowed;
    QTest::newRow("another scheme") << "ftp://127.0.0.1/cal/" << false << Reason::NotAllowed;
    QTest::newRow("another scheme, allowed http") << "ftp://127.0.0.1/cal/" << true << Reason::NotAllowed;
    // Loopback addresses are tried: nothing listens there.
    QTest::newRow("loopback 127.0.0.2") << "http://127.0.0.2:1/cal/" << false << Reason::Unreachable;
    QTest::newRow("loopback ::1") << "http://[::1]:1/cal/" << false << Reason::Unreachable;
    QTest::newRow("localhost") << "http://localhost:1/cal/" << false << Reason::Unreachable;
}

void TestCalDavClient::refusesPlainHttpBeyondThisMachine() {
    QFETCH(QString, url);
    QFETCH(bool, allowHttp);
    QFETCH(Reason, reason);
    ServerAccount account;
    account.calendarUrl = QUrl(url);
    account.user = QStringLiteral("alice");
    account.password = QStringLiteral("segreta-99");
    account.allowHttp = allowHttp;
    CalDavClient client(account);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { client.changesSince({}); }, [&] { client.fetch({QStringLiteral("/cal/a.ics")}); },
             [&] { client.put(QStringLiteral("/cal/a.ics"), OtherDevice::event("a", "a"), {}); },
             [&] { client.remove(QStringLiteral("/cal/a.ics"), "\"1\""); },
             [&] { findCalendar(QUrl(url), account, std::nullopt); }}) {
        const std::optional<SyncFailure> failure = syncFailureOf(call);
        QVERIFY(failure);
        QCOMPARE(failure->reason(), reason);
        QVERIFY(!failure->description().contains(account.password));
        if (reason == Reason::NotAllowed && url.startsWith(QLatin1String("http:")))
            QVERIFY2(failure->description().contains(QLatin1String("--allow-http")),
                     qPrintable(failure->description()));
    }
    // The address is checked before anything else of a request: a client that would stop every
    // request before it connects still gives NotAllowed.
    const std::atomic<bool> cancelled = true;
    client.setCancelFlag(&cancelled);
    const std::optional<SyncFailure> first = syncFailureOf([&] { client.changesSince({}); });
    QVERIFY(first);
    QCOMPARE(first->reason(), reason == Reason::NotAllowed ? Reason::NotAllowed : Reason::Cancelled);
}

void TestCalDavClient::trustsACertificateOnlyByItsFingerprint() {
    SelfSignedCertificate certificate;
    QVERIFY(certificate.make());
    CalendarServer server(CalendarServer::Kind::Radicale, QStringLiteral("alice"), QStringLiteral("secret"),
                          certificate.tls);
    QVERIFY2(server.start(), qPrintable(server.log()));
    QCOMPARE(server.rootUrl().scheme(), QStringLiteral("https"));

    ServerAccount account = accountOf(server, server.calendarUrl());
    const std::optional<SyncFailure> refused =
        syncFailureOf([&] { findCalendar(server.rootUrl(), account, std::nullopt); });
    QVERIFY(refused);
    QCOMPARE(refused->reason(), Reason::UntrustedCertificate);
    QVERIFY2(refused->description().contains(certificate.opensslFingerprint, Qt::CaseInsensitive),
             qPrintable(refused->description()));
    QVERIFY(refused->description().contains(QLatin1String("--trust-certificate")));
    {
        CalDavClient client(account);
        const std::optional<SyncFailure> failure = syncFailureOf([&] { client.changesSince({}); });
        QVERIFY(failure);
        QCOMPARE(failure->reason(), Reason::UntrustedCertificate);
    }
    // Another certificate's fingerprint trusts nothing here.
    account.trustedCertificate = QByteArray(64, 'a');
    const std::optional<SyncFailure> other =
        syncFailureOf([&] { findCalendar(server.rootUrl(), account, std::nullopt); });
    QVERIFY(other);
    QCOMPARE(other->reason(), Reason::UntrustedCertificate);

    // As openssl prints it, and as the account keeps it.
    account.trustedCertificate = certificate.opensslFingerprint.toLatin1();
    QCOMPARE(findCalendar(server.rootUrl(), account, server.calendarName()).url, server.calendarUrl());
    account.trustedCertificate = vant::readCertificateFingerprint(certificate.opensslFingerprint);
    QCOMPARE(account.trustedCertificate.size(), 64);
    const FoundCalendar found = findCalendar(server.rootUrl(), account, server.calendarName());
    QCOMPARE(found.url, server.calendarUrl());
    CalDavClient client(account);
    QCOMPARE(client.put(client.hrefFor(QStringLiteral("s")), OtherDevice::event("s", "Sicuro"), {}).outcome,
             Outcome::Done);
    QCOMPARE(client.changesSince({}).present.size(), std::size_t(1));
    // The trust does not cover a wrong password.
    account.password = QStringLiteral("wrong");
    const std::optional<SyncFailure> login = syncFailureOf([&] { CalDavClient(account).changesSince({}); });
    QVERIFY(login);
    QCOMPARE(login->reason(), Reason::LoginRefused);
}

void TestCalDavClient::readsFingerprintsInBothForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    QTest::newRow("plain lower") << QString::fromLatin1(hex) << hex;
    QTest::newRow("plain upper") << QString::fromLatin1(hex.toUpper()) << hex;
    QTest::newRow("colons") << QString::fromLatin1(QByteArray::fromHex(hex).toHex(':').toUpper()) << hex;
    QTest::newRow("spaces around") << QStringLiteral("  %1\n").arg(QString::fromLatin1(hex)) << hex;
    QTest::newRow("short") << QString::fromLatin1(hex.left(62)) << QByteArray();
    QTest::newRow("long") << QString::fromLatin1(hex + "00") << QByteArray();
    QTest::newRow("not hex") << QString::fromLatin1(hex.left(63) + "g") << QByteArray();
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCalDavClient::readsFingerprintsInBothForms() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(vant::readCertificateFingerprint(text), expected);
}

// Each response as one line: href, status, etag, flags, display name, home, principal, data, conditions.
QStringList linesOf(const vant::Multistatus& multistatus) {
    QStringList lines;
    for (const vant::DavResponse& r : multistatus.responses)
        lines << QStringLiteral("%1 %2 %3 %4%5%6 [%7] %8 %9 <%10> %11")
                     .arg(r.href, QString::number(r.status), QString::fromUtf8(r.etag),
                          r.collection ? QStringLiteral("C") : QStringLiteral("-"),
                          r.calendar ? QStringLiteral("K") : QStringLiteral("-"),
                          r.hasCalendarData ? QStringLiteral("D") : QStringLiteral("-"), r.displayName, r.homeHref,
                          r.principalHref,
                          QString::fromUtf8(r.calendarData)
                              .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                              .replace(QLatin1Char('\n'), QLatin1String("\\n")),
                          r.conditions.join(QLatin1Char(',')));
    return lines;
}

void TestCalDavClient::readsMultistatusInAnyShape_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("syncToken");
    QTest::newRow("default namespace, token first")
        << QByteArray(R"(<?xml version='1.0' encoding='utf-8'?>
<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><sync-token>http://radicale.org/ns/sync/ab</sync-token>
<response><href>/alice/vant/</href><propstat><prop><getetag>"c0"</getetag><resourcetype><C:calendar /><collection />
</resourcetype><displayname>Vant</displayname></prop><status>HTTP/1.1 200 OK</status></propstat></response>
<response><href>/alice/vant/a%20b.ics</href><propstat><prop><getetag>"e1"</getetag><getcontenttype>text/calendar;
component=VEVENT</getcontenttype><resourcetype /></prop><status>HTTP/1.1 200 OK</status></propstat></response>
</multistatus>)")
        << QStringList{QStringLiteral(R"(/alice/vant/ 200 "c0" CK- [Vant]   <> )"),
                       QStringLiteral(R"(/alice/vant/a%20b.ics 200 "e1" --- []   <> )")}
        << QByteArray("http://radicale.org/ns/sync/ab");
    QTest::newRow("prefixes, token last, status-only response")
        << QByteArray(R"(<ns0:multistatus xmlns:ns0="DAV:" xmlns:ns1="urn:ietf:params:xml:ns:caldav"><ns0:response>)"
                      R"(<ns0:href>/user/calendars/calendar/a1.ics</ns0:href><ns0:propstat><ns0:status>HTTP/1.1 200 OK)"
                      R"(</ns0:status><ns0:prop><ns0:getetag>"x1"</ns0:getetag><ns1:calendar-data>BEGIN:VCALENDAR&#13;
END:VCALENDAR</ns1:calendar-data></ns0:prop></ns0:propstat></ns0:response><ns0:response><ns0:href>)"
                      R"(/user/calendars/calendar/gone.ics</ns0:href><ns0:status>HTTP/1.1 404 Not Found</ns0:status>)"
                      R"(</ns0:response><ns0:sync-token>f254</ns0:sync-token></ns0:multistatus>)")
        << QStringList{QStringLiteral(
                           "/user/calendars/calendar/a1.ics 200 \"x1\" --D []   <BEGIN:VCALENDAR\\r\\nEND:VCALENDAR> "),
                       QStringLiteral("/user/calendars/calendar/gone.ics 404  --- []   <> ")}
        << QByteArray("f254");
    QTest::newRow("failed propstat ignored, principal and home")
        << QByteArray(R"(<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:response>)"
                      R"(<d:href>/alice/</d:href><d:propstat><d:prop><c:calendar-home-set><d:href>/alice/</d:href>)"
                      R"(</c:calendar-home-set><d:current-user-principal><d:href>/alice/</d:href>)"
                      R"(</d:current-user-principal><d:resourcetype><d:principal/><d:collection/></d:resourcetype>)"
                      R"(</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat><d:propstat><d:prop>)"
                      R"(<d:displayname>not this</d:displayname></d:prop><d:status>HTTP/1.1 404 Not Found</d:status>)"
                      R"(</d:propstat></d:response></d:multistatus>)")
        << QStringList{QStringLiteral("/alice/ 200  C-- [] /alice/ /alice/ <> ")} << QByteArray();
    QTest::newRow("unknown elements, two hrefs, an error")
        << QByteArray(R"(<multistatus xmlns="DAV:" xmlns:x="urn:x"><x:extra><response/></x:extra><response>)"
                      R"(<href>/c/a.ics</href><href>/c/b.ics</href><status>HTTP/1.1 412 Precondition Failed</status>)"
                      R"(<error><no-uid-conflict xmlns="urn:ietf:params:xml:ns:caldav"/></error>)"
                      R"(<responsedescription>UID in use</responsedescription></response></multistatus>)")
        << QStringList{QStringLiteral("/c/a.ics 412  --- []   <> no-uid-conflict"),
                       QStringLiteral("/c/b.ics 412  --- []   <> no-uid-conflict")}
        << QByteArray();
    QTest::newRow("empty") << QByteArray(R"(<multistatus xmlns="DAV:"/>)") << QStringList() << QByteArray();
}

// A body that arrives a few bytes at a time, each piece cut anywhere, as a slow answer does.
class ArrivingPieces : public QIODevice {
public:
    explicit ArrivingPieces(QByteArray body)
        : body_(std::move(body)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return arrived_ - at_; }
    // The next piece arrives; false once all of it has.
    bool arrive() {
        if (arrived_ == body_.size())
            return false;
        arrived_ = std::min(body_.size(), arrived_ + 1 + (pieces_++ % 7));
        return true;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 read = std::min(maxSize, arrived_ - at_);
        std::memcpy(data, body_.constData() + at_, std::size_t(read));
        at_ += read;
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray body_;
    qint64 arrived_ = 0;
    qint64 at_ = 0;
    qint64 pieces_ = 0;
};

void TestCalDavClient::readsMultistatusInAnyShape() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, syncToken);
    vant::MultistatusReader reader;
    const std::optional<vant::Multistatus> multistatus = reader.read(body);
    QVERIFY2(multistatus, qPrintable(reader.errorString()));
    QCOMPARE(linesOf(*multistatus), lines);
    QCOMPARE(multistatus->syncToken, syncToken);

    // Read as it arrives: the same responses, one at a time.
    ArrivingPieces pieces(body);
    vant::ArrivingBody arriving(pieces, [&] { return pieces.arrive(); });
    vant::Multistatus streamed;
    const std::optional<QByteArray> token =
        reader.readEach(arriving, [&](vant::DavResponse&& response) { streamed.responses.push_back(response); });
    QVERIFY2(token, qPrintable(reader.errorString()));
    QCOMPARE(linesOf(streamed), lines);
    QCOMPARE(*token, syncToken);
    QCOMPARE(arriving.delivered(), body.size());
}

void TestCalDavClient::refusesWhatIsNoMultistatus_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("Internal Server Error");
    QTest::newRow("an error body") << QByteArray(R"(<error xmlns="DAV:"><valid-sync-token/></error>)");
    QTest::newRow("no namespace") << QByteArray(R"(<multistatus><response><href>/a</href></response></multistatus>)");
    QTest::newRow("cut") << QByteArray(R"(<multistatus xmlns="DAV:"><response><href>/a</href><propstat><pr)");
    QTest::newRow("response without href") << QByteArray(
        R"(<multistatus xmlns="DAV:"><response><status>HTTP/1.1 200 OK</status></response></multistatus>)");
    QTest::newRow("garbage after") << QByteArray(R"(<multistatus xmlns="DAV:"/><more/>)");
}

void TestCalDavClient::refusesWhatIsNoMultistatus() {
    QFETCH(QByteArray, body);
    vant::MultistatusReader reader;
    QVERIFY(!reader.read(body));
    QVERIFY(!reader.errorString().isEmpty());
    ArrivingPieces pieces(body);
    vant::ArrivingBody arriving(pieces, [&] { return pieces.arrive(); });
    QVERIFY(!reader.readEach(arriving, [](vant::DavResponse&&) {}));
    QVERIFY(!reader.errorString().isEmpty());
}

void TestCalDavClient::readsTheConditionsOfAnError() {
    using vant::MultistatusReader;
    QCOMPARE(
        MultistatusReader::errorConditions(R"(<?xml version='1.0'?><error xmlns="DAV:"><valid-sync-token /></error>)"),
        QStringList{QStringLiteral("valid-sync-token")});
    QCOMPARE(MultistatusReader::errorConditions(R"(<D:error xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)"
                                                R"(<C:no-uid-conflict><D:href>/c/x.ics</D:href></C:no-uid-conflict>)"
                                                R"(</D:error>)"),
             QStringList{QStringLiteral("no-uid-conflict")});
    QVERIFY(MultistatusReader::errorConditions("Conflict in the request.").isEmpty());
    QVERIFY(MultistatusReader::errorConditions(R"(<error xmlns="DAV:"><valid-sync-token>)").isEmpty());
}

void TestCalDavClient::stopsOnTheCancelFlagAndTheDeadline() {
    SilentServer silent;
    ServerAccount account;
    account.calendarUrl = silent.url();
    {
        CalDavClient client(account);
        std::atomic<bool> cancelled = false;
        client.setCancelFlag(&cancelled);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancelled = true;
        });
        const std::optional<SyncFailure> failure = syncFailureOf([&] { client.changesSince({}); });
        canceller.join();
        QVERIFY(failure);
        QCOMPARE(failure->reason(), Reason::Cancelled);
        // Set, it stops every later call before it starts.
        const std::optional<SyncFailure> again = syncFailureOf([&] { client.fetch({QStringLiteral("/cal/a.ics")}); });
        QVERIFY(again);
        QCOMPARE(again->reason(), Reason::Cancelled);
    }
    {
        CalDavClient client(account);
        client.setDeadline(QDeadlineTimer(300));
        const std::optional<SyncFailure> failure = syncFailureOf([&] { client.changesSince({}); });
        QVERIFY(failure);
        QCOMPARE(failure->reason(), Reason::Unreachable);
    }
}

void TestCalDavClient::worksOnAWorkerThread() {
    CalendarServer server(CalendarServer::Kind::Radicale);
    QVERIFY2(server.start(), qPrintable(server.log()));
    CalDavClient client(accountOf(server, server.calendarUrl()));
    QCOMPARE(client.put(client.hrefFor(QStringLiteral("q")), OtherDevice::event("q", "Qui"), {}).outcome,
             Outcome::Done);
    std::size_t listed = 0;
    std::optional<QString> failed;
    std::thread worker([&] {
        try {
            listed = client.changesSince({}).present.size();
            client.put(client.hrefFor(QStringLiteral("t")), OtherDevice::event("t", "Thread"), {});
        } catch (const SyncFailure& failure) {
            failed = failure.description();
        }
    });
    worker.join();
    QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
    QCOMPARE(listed, std::size_t(1));
    // And back on this thread.
    QCOMPARE(client.changesSince({}).present.size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestCalDavClient)
#include "test_caldav_client.moc"
