// vant-db sync, its set-up and status, and today's notice that syncs first: against a real
// Radicale on 127.0.0.1, in-process with a fake secret store and through the binary, the server's
// password never shown nor kept in the book, the book's lock respected, the login entry rewritten.
#include "core/error.h"
#include "store/book_lock.h"
#include "store/database.h"
#include "store/sync_ledger.h"
#include "support/calendar_server.h"
#include "support/environment_guard.h"
#include "support/fake_secret_store.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/lock_holder_process.h"
#include "support/other_device.h"
#include "support/pseudo_terminal.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "sync/calendar_sync.h"
#include "tools/vant-db/autostart_entry.h"
#include "tools/vant-db/book_sync.h"
#include "tools/vant-db/tool_context.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace vant;
using namespace vant::test;

namespace {

const QDate fixedToday(2027, 3, 5);
const QDateTime fixedNow(fixedToday, QTime(9, 30), Qt::UTC);
const QString user = QStringLiteral("alice");
// Distinctive, so that any trace of it in an output or the book is found.
const QString serverPassword = QStringLiteral("Pw-7f3c9e-Segreta");

QString localTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QStringList linesOf(const QString& text) {
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString summaryLine(int sent, int received, int deleted, int conflicts) {
    return syncSummary({.sent = sent,
                        .received = received,
                        .deleted = deleted,
                        .conflicts = QStringList(conflicts, QStringLiteral("x")),
                        .setAside = {}}) +
           u'\n';
}

// A book on the fixed day with a Radicale server, the book's password in a fake secret store.
class SyncedBook {
public:
    SyncedBook()
        : server(CalendarServer::Kind::Radicale, user, serverPassword) {
        secrets.entries[book.path()] = TestBook::password;
    }

    // A command on the book, in-process, with input as its standard input.
    ToolRun run(const QStringList& arguments, const QString& input = {}) {
        return runTool(arguments + QStringList{QStringLiteral("--db"), book.path()}, input);
    }
    // A command that names no book, beside which the book is the default one.
    ToolRun runTool(const QStringList& arguments, const QString& input = {}) {
        InProcessOptions options;
        options.secrets = &secrets;
        options.input = input;
        options.today = fixedToday;
        options.now = fixedNow;
        options.notifier = &notifier;
        options.programFolder = book.folder();
        options.toolPath = QStringLiteral("/opt/vant/vant-db");
        options.findsNoHost = findsNoHost;
        const ToolRun done = runInProcess(arguments, options);
        runs << done;
        return done;
    }
    ToolRun setUp(const QStringList& extra = {}, const QString& password = serverPassword) {
        return run(QStringList{QStringLiteral("sync"), QStringLiteral("setup"), server.rootUrl().toString(),
                               QStringLiteral("--user"), user} +
                       extra,
                   password + u'\n');
    }
    ToolRun sync() { return run({QStringLiteral("sync")}); }
    ToolRun status() { return run({QStringLiteral("sync"), QStringLiteral("status")}); }

    // The book as the sync keeps it, read apart from the tool.
    std::unique_ptr<SyncLedger> ledger() const {
        auto ledger = std::make_unique<SyncLedger>();
        ledger->open(book.path(), TestBook::password, {.access = OpenOptions::Access::ReadOnly});
        return ledger;
    }
    QString secretKey() const { return QStringLiteral("sync:%1@http://127.0.0.1:%2").arg(user).arg(server.port()); }
    OtherDevice otherDevice(const QUrl& calendar) const { return OtherDevice(calendar, user, serverPassword); }
    // Whether any run so far showed the server's password.
    bool passwordShown() const {
        return std::any_of(runs.cbegin(), runs.cend(), [](const ToolRun& run) { return run.shows(serverPassword); });
    }

    CalendarServer server;
    TestBook book;
    FakeSecretStore secrets;
    RecordingNotifier notifier;
    QList<ToolRun> runs;
    // The resolver's answer for a server's name; the system's when not set.
    std::function<bool(const QString& host)> findsNoHost;
};

// Where the password is in the book's tables: every value of every table, as text and bytes.
QStringList placesHolding(const QString& path, const QString& text) {
    Database database;
    database.open(path, TestBook::password, {.access = OpenOptions::Access::ReadOnly});
    QStringList tables;
    Statement names = database.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (names.step())
        tables << names.text(0);
    QStringList places;
    for (const QString& table : std::as_const(tables)) {
        QStringList columns;
        const QByteArray pragma = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table).toUtf8();
        Statement info = database.prepare(pragma.constData());
        while (info.step())
            columns << info.text(1);
        for (const QString& column : std::as_const(columns)) {
            const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\" WHERE instr(CAST(\"%2\" AS BLOB), "
                                                  "CAST(:text AS BLOB)) > 0")
                                       .arg(table, column)
                                       .toUtf8();
            Statement count = database.prepare(sql.constData());
            count.bind(":text", text);
            if (count.step() && count.integer(0) > 0)
                places << table + u'.' + column;
        }
    }
    return places;
}

// The binary's environment: the book's password set, no server password, and a session bus that
// is not there, so that no keyring of the person running the tests is reached.
QProcessEnvironment keyringFreeEnvironment(const QString& folder) {
    QProcessEnvironment environment = toolEnvironment(TestBook::password);
    environment.remove(QStringLiteral("VANT_SYNC_PASSWORD"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + QDir(folder).filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
    return environment;
}

// The binary with a terminal as its input, the password typed once its prompt is there; what the
// terminal showed goes into the run's out.
ToolRun runOnTerminal(const QStringList& arguments, const QProcessEnvironment& environment, const QString& prompt,
                      const QString& typed) {
    ToolRun failed;
    failed.finished = false;
    PseudoTerminal terminal;
    if (!terminal.isOpen()) {
        failed.err = QStringLiteral("no terminal");
        return failed;
    }
    QProcess process;
    terminal.startTool(process, environment, arguments);
    QString prompts;
    if (!process.waitForStarted() || !waitForError(process, prompts, prompt) || !terminal.type(typed.toUtf8() + '\n')) {
        process.kill();
        process.waitForFinished();
        failed.err = prompts;
        return failed;
    }
    ToolRun run = finishToolRun(process);
    run.err.prepend(prompts);
    run.out.prepend(QString::fromUtf8(terminal.shown()));
    return run;
}

// How many events of the book the server has, as the book knows it.
qsizetype sentTo(const SyncedBook& synced) {
    const std::vector<SyncItem> items = synced.ledger()->items();
    return std::count_if(items.cbegin(), items.cend(), [](const SyncItem& item) { return !item.href.isEmpty(); });
}

#define START_SERVER(synced) QVERIFY2((synced).server.start(), qPrintable((synced).server.log()))

} // namespace

class VantDbSyncTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summary_countsInWords_data() {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<QString>("line");
        QTest::newRow("plural") << 3 << 2 << 2 << 0
                                << "Sincronizzazione: 3 inviati, 2 ricevuti, 2 eliminati, 0 conflitti.";
        QTest::newRow("singular") << 1 << 1 << 1 << 1
                                  << "Sincronizzazione: 1 inviato, 1 ricevuto, 1 eliminato, 1 conflitto.";
        QTest::newRow("none") << 0 << 0 << 0 << 2
                              << "Sincronizzazione: 0 inviati, 0 ricevuti, 0 eliminati, 2 conflitti.";
    }

    void summary_countsInWords() {
        QFETCH(int, sent);
        QFETCH(int, received);
        QFETCH(int, deleted);
        QFETCH(int, conflicts);
        QFETCH(QString, line);
        QCOMPARE(syncSummary({.sent = sent,
                              .received = received,
                              .deleted = deleted,
                              .conflicts = QStringList(conflicts, QStringLiteral("testo")),
                              .setAside = {}}),
                 line);
    }

    void setup_findsOrMakesTheCalendar_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("created");
        QTest::newRow("Vant, made") << QStringList() << "Vant" << true;
        QTest::newRow("by name") << QStringList{QStringLiteral("--calendar"), QStringLiteral("calendar")} << "calendar"
                                 << false;
    }

    void setup_findsOrMakesTheCalendar() {
        QFETCH(QStringList, extra);
        QFETCH(QString, name);
        QFETCH(bool, created);
        SyncedBook synced;
        START_SERVER(synced);
        const ToolRun run = synced.setUp(extra);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const std::optional<SyncAccountRecord> account = synced.ledger()->account();
        QVERIFY(account);
        QCOMPARE(account->serverUrl, synced.server.rootUrl().toString());
        QCOMPARE(account->user, user);
        QCOMPARE(account->calendarName, name);
        QVERIFY(!account->allowHttp);
        QVERIFY(account->trustedCertificate.isEmpty());
        if (!created)
            QCOMPARE(QUrl(account->calendarUrl), synced.server.calendarUrl());
        QVERIFY2(account->calendarUrl.endsWith(u'/') && account->calendarUrl != synced.server.rootUrl().toString(),
                 qPrintable(account->calendarUrl));
        QCOMPARE(linesOf(run.out).value(0),
                 QStringLiteral("Calendario «%1» su %2 (%3).")
                     .arg(name, account->calendarUrl, created ? QStringLiteral("creato") : QStringLiteral("trovato")));
        QVERIFY2(run.out.contains(u"La password del server è conservata nel portachiavi del desktop.\n"),
                 qPrintable(run.out));
        QCOMPARE(synced.secrets.entries[synced.secretKey()], serverPassword);
        QVERIFY(!synced.passwordShown());

        // The calendar is there for another device, the one that was made among them.
        OtherDevice device = synced.otherDevice(QUrl(account->calendarUrl));
        QCOMPARE(device
                     .put(device.hrefOf(QStringLiteral("prova.ics")),
                          OtherDevice::event(QStringLiteral("prova"), QStringLiteral("Prova")))
                     .status,
                 201);
    }

    void setup_again_keepsTheSyncState() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        synced.book.add(QDate(2027, 3, 12), 7, QStringLiteral("Palestra"));
        QCOMPARE(synced.setUp().code, 0);
        const ToolRun first = synced.sync();
        QCOMPARE(first.out, summaryLine(2, 0, 0, 0));
        const std::vector<SyncItem> before = synced.ledger()->items();
        QCOMPARE(before.size(), size_t(2));

        const ToolRun again = synced.setUp();
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains(u"(trovato).\nLo stato della sincronizzazione è conservato.\n"),
                 qPrintable(again.out));
        const std::vector<SyncItem> after = synced.ledger()->items();
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].href, before[i].href);
            QCOMPARE(after[i].etag, before[i].etag);
        }
        // Nothing is sent twice.
        QCOMPARE(synced.sync().out, summaryLine(0, 0, 0, 0));
        QCOMPARE(synced.otherDevice(QUrl(synced.ledger()->account()->calendarUrl)).list().size(), size_t(2));
    }

    void setup_wrongPassword_refusedAndNothingStored() {
        SyncedBook synced;
        START_SERVER(synced);
        const ToolRun run = synced.setUp({}, QStringLiteral("sbagliata-e-lunga"));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"rifiutato"), qPrintable(run.err));
        QVERIFY(!run.shows(QStringLiteral("sbagliata-e-lunga")));
        QVERIFY(!synced.ledger()->account());
        QCOMPARE(synced.secrets.entries.size(), size_t(1)); // the book's own password alone
        // Nor does a missing password get anywhere.
        const ToolRun none = synced.setUp({}, QString());
        QCOMPARE(none.code, 1);
        QCOMPARE(none.err, QStringLiteral("vant-db: manca la password del server.\n"));
        QVERIFY(!synced.ledger()->account());
    }

    void setup_refusesWhatItCannotTake_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no scheme") << QStringList{QStringLiteral("127.0.0.1:5232"), QStringLiteral("--user"), user}
                                   << "vant-db: l'indirizzo del server non è valido: 127.0.0.1:5232 (serve un "
                                      "indirizzo https://... o http://...).\n";
        QTest::newRow("password in the address")
            << QStringList{QStringLiteral("http://alice:pw@127.0.0.1:5232/")}
            << "vant-db: la password non va scritta nell'indirizzo del server: viene chiesta a parte.\n";
        QTest::newRow("no user") << QStringList{QStringLiteral("http://127.0.0.1:5232/")}
                                 << "vant-db: manca l'utente del server: indicarlo con --user NOME.\n";
        QTest::newRow("fingerprint")
            << QStringList{QStringLiteral("https://127.0.0.1:5232/"), QStringLiteral("--user"), user,
                           QStringLiteral("--trust-certificate"), QStringLiteral("ab:cd")}
            << "vant-db: l'impronta del certificato non è valida: servono 64 cifre esadecimali (SHA-256).\n";
    }

    void setup_refusesWhatItCannotTake() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        SyncedBook synced;
        const ToolRun run = synced.run(QStringList{QStringLiteral("sync"), QStringLiteral("setup")} + arguments,
                                       serverPassword + u'\n');
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, error);
        QVERIFY(!synced.ledger()->account());
        QCOMPARE(synced.secrets.entries.size(), size_t(1));
    }

    void usage_refusesMixedForms_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("setup without URL") << QStringList{QStringLiteral("setup")};
        QTest::newRow("off with URL") << QStringList{QStringLiteral("setup"), QStringLiteral("http://127.0.0.1/"),
                                                     QStringLiteral("--off")};
        QTest::newRow("off with user") << QStringList{QStringLiteral("setup"), QStringLiteral("--off"),
                                                      QStringLiteral("--user"), user};
        QTest::newRow("status with option") << QStringList{QStringLiteral("status"), QStringLiteral("--allow-http")};
        QTest::newRow("sync with set-up option") << QStringList{QStringLiteral("--user"), user};
        QTest::newRow("mass delete on setup") << QStringList{
            QStringLiteral("setup"), QStringLiteral("http://127.0.0.1/"), QStringLiteral("--allow-mass-delete")};
        QTest::newRow("unknown word") << QStringList{QStringLiteral("now")};
    }

    void usage_refusesMixedForms() {
        QFETCH(QStringList, arguments);
        SyncedBook synced;
        const ToolRun run = synced.run(QStringList{QStringLiteral("sync")} + arguments);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(u"Uso: vant-db sync"), qPrintable(run.err));
        QVERIFY(!synced.ledger()->account());
    }

    void setupOff_forgetsTheServer_keepsTheEvents() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        QCOMPARE(synced.setUp().code, 0);
        const QUrl calendar(synced.ledger()->account()->calendarUrl);
        OtherDevice device = synced.otherDevice(calendar);
        QCOMPARE(device
                     .put(device.hrefOf(QStringLiteral("riunione.ics")),
                          OtherDevice::event(QStringLiteral("riunione"), QStringLiteral("Riunione")))
                     .status,
                 201);
        QCOMPARE(synced.sync().out, summaryLine(1, 1, 0, 0));
        const std::vector<StoredEvent> events = synced.book.events();
        QCOMPARE(events.size(), size_t(2));

        const ToolRun off = synced.run({QStringLiteral("sync"), QStringLiteral("setup"), QStringLiteral("--off")});
        QVERIFY2(off.code == 0, qPrintable(off.err));
        QCOMPARE(off.out, QStringLiteral("Server %1 dimenticato: gli eventi restano nel database.\n")
                              .arg(synced.server.rootUrl().toString()));
        const std::unique_ptr<SyncLedger> ledger = synced.ledger();
        QVERIFY(!ledger->account());
        QVERIFY(ledger->items().empty());
        QVERIFY(ledger->conflicts().empty());
        QVERIFY(!ledger->progress().lastSync.isValid());
        QVERIFY(!synced.secrets.entries.contains(synced.secretKey()));
        QCOMPARE(synced.book.events(), events);
        // The server keeps its own.
        QCOMPARE(synced.otherDevice(calendar).list().size(), size_t(2));

        const ToolRun sync = synced.sync();
        QCOMPARE(sync.code, 1);
        QVERIFY2(sync.err.contains(u"non è collegato a nessun server di calendario: impostarlo con vant-db sync "
                                   u"setup URL."),
                 qPrintable(sync.err));
        const ToolRun again = synced.run({QStringLiteral("sync"), QStringLiteral("setup"), QStringLiteral("--off")});
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.contains(u"non è collegato a nessun server di calendario."), qPrintable(again.out));
    }

    void sync_firstUpload_thenTheOtherDevicesEvent() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        synced.book.add(QDate(2027, 3, 12), 7, QStringLiteral("Palestra"));
        synced.book.add(QDate(2027, 3, 31), 30, QStringLiteral("Affitto"));
        QCOMPARE(synced.setUp().code, 0);
        const ToolRun first = synced.sync();
        QVERIFY2(first.code == 0, qPrintable(first.err));
        QCOMPARE(first.out, QStringLiteral("Sincronizzazione: 3 inviati, 0 ricevuti, 0 eliminati, 0 conflitti.\n"));
        QVERIFY(first.err.isEmpty());
        const QUrl calendar(synced.ledger()->account()->calendarUrl);
        OtherDevice device = synced.otherDevice(calendar);
        QCOMPARE(device.list().size(), size_t(3));

        const QString href = device.hrefOf(QStringLiteral("cena.ics"));
        QCOMPARE(device
                     .put(href, OtherDevice::event(QStringLiteral("cena"), QStringLiteral("Cena da Anna"),
                                                   QDate(2027, 3, 20)))
                     .status,
                 201);
        const ToolRun second = synced.sync();
        QCOMPARE(second.out, QStringLiteral("Sincronizzazione: 0 inviati, 1 ricevuto, 0 eliminati, 0 conflitti.\n"));
        const std::vector<StoredEvent> events = synced.book.events();
        QCOMPARE(events.size(), size_t(4));
        QCOMPARE(events.back().info, QStringLiteral("Cena da Anna"));
        QCOMPARE(events.back().scadenza, QDate(2027, 3, 20));

        QCOMPARE(device.remove(href).status / 100, 2);
        QCOMPARE(synced.sync().out, summaryLine(0, 0, 1, 0));
        QCOMPARE(synced.book.events().size(), size_t(3));
        QVERIFY(!synced.passwordShown());
    }

    void addAndDelete_goToTheServerWithTheNextSync() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        QCOMPARE(synced.setUp().code, 0);
        QCOMPARE(synced.sync().out, summaryLine(1, 0, 0, 0));
        const QUrl calendar(synced.ledger()->account()->calendarUrl);
        OtherDevice device = synced.otherDevice(calendar);
        const QString received = device.hrefOf(QStringLiteral("cena.ics"));
        QCOMPARE(device.put(received, OtherDevice::event(QStringLiteral("cena"), QStringLiteral("Cena"))).status, 201);
        QCOMPARE(synced.sync().out, summaryLine(0, 1, 0, 0));

        const ToolRun added = synced.run({QStringLiteral("add"), QStringLiteral("20/3/2027"),
                                          QStringLiteral("Palestra"), QStringLiteral("--every"), QStringLiteral("7")});
        QVERIFY2(added.code == 0, qPrintable(added.err));
        QCOMPARE(synced.sync().out, summaryLine(1, 0, 0, 0));
        std::map<QString, QByteArray> listed = device.list();
        QCOMPARE(listed.size(), size_t(3));
        bool found = false;
        for (const auto& [href, etag] : listed) {
            const QByteArray body = device.get(href).body;
            found = found || (body.contains("SUMMARY:Palestra") && body.contains("FREQ=DAILY;INTERVAL=7"));
        }
        QVERIFY(found);

        // The event added here, and the one that came from the server.
        const qint64 cena = synced.book.events().at(1).id;
        QCOMPARE(synced.book.events().at(1).info, QStringLiteral("Cena"));
        for (const QString& id : {added.out.trimmed(), QString::number(cena)}) {
            const ToolRun deleted = synced.run({QStringLiteral("delete"), id});
            QVERIFY2(deleted.code == 0, qPrintable(deleted.err));
        }
        QCOMPARE(synced.sync().out, summaryLine(0, 0, 2, 0));
        listed = device.list();
        QCOMPARE(listed.size(), size_t(1));
        QVERIFY(device.get(listed.begin()->first).body.contains("SUMMARY:Dentista"));
        QVERIFY(!synced.passwordShown());
    }

    void sync_conflict_printedAndKeptForStatus() {
        SyncedBook synced;
        START_SERVER(synced);
        const qint64 id = synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        QCOMPARE(synced.setUp().code, 0);
        QCOMPARE(synced.sync().out, summaryLine(1, 0, 0, 0));
        const std::optional<SyncItem> item = synced.ledger()->itemOfEvent(id);
        QVERIFY(item);
        // Both sides change the event.
        OtherDevice device = synced.otherDevice(QUrl(synced.ledger()->account()->calendarUrl));
        QCOMPARE(device.put(item->href,
                            OtherDevice::event(item->uid, QStringLiteral("Dentista alle 15"), QDate(2027, 3, 10)),
                            item->etag)
                         .status /
                     100,
                 2);
        {
            Database database;
            database.open(synced.book.path(), TestBook::password);
            database.prepare("UPDATE dati SET info = :text WHERE ID = :id")
                .bind(":text", QStringLiteral("Dentista, portare le lastre"))
                .bind(":id", id)
                .run();
        }
        const ToolRun run = synced.sync();
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QStringList lines = linesOf(run.out);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith(u", 1 conflitto."), qPrintable(lines[0]));
        const std::vector<SyncConflict> conflicts = synced.ledger()->conflicts();
        QCOMPARE(conflicts.size(), size_t(1));
        QCOMPARE(lines[1], QStringLiteral("Conflitto, tenute entrambe le versioni: ") + conflicts[0].text);
        QCOMPARE(synced.book.events().size(), size_t(2));

        const ToolRun status = synced.status();
        QVERIFY2(status.out.endsWith(QStringLiteral("Conflitti (tenute entrambe le versioni): 1\n  %1 %2\n")
                                         .arg(localTime(fixedNow), conflicts[0].text)),
                 qPrintable(status.out));
    }

    void status_tellsHowTheSyncsWent() {
        SyncedBook synced;
        const ToolRun before = synced.status();
        QCOMPARE(before.code, 0);
        QCOMPARE(before.out, QStringLiteral("Il database %1 non è collegato a nessun server di calendario: "
                                            "impostarlo con vant-db sync setup URL.\n")
                                 .arg(synced.book.path()));
        START_SERVER(synced);
        QCOMPARE(synced.setUp().code, 0);
        const QString calendar = synced.ledger()->account()->calendarUrl;
        const QString head = QStringLiteral("Server: %1 (utente alice)\nCalendario: «Vant» %2\n")
                                 .arg(synced.server.rootUrl().toString(), calendar);
        QCOMPARE(synced.status().out, head + QStringLiteral("Ultima sincronizzazione: mai\nConflitti: nessuno.\n"));

        QCOMPARE(synced.sync().code, 0);
        QCOMPARE(synced.status().out,
                 head + QStringLiteral("Ultima sincronizzazione: %1\nConflitti: nessuno.\n").arg(localTime(fixedNow)));

        synced.server.stop();
        const ToolRun failed = synced.sync();
        QCOMPARE(failed.code, 1);
        const SyncProgress progress = synced.ledger()->progress();
        QVERIFY(!progress.failureReason.isEmpty());
        QCOMPARE(failed.err, QStringLiteral("vant-db: %1\n").arg(progress.failureReason));
        QCOMPARE(synced.status().out, head + QStringLiteral("Ultima sincronizzazione: %1\nUltimo errore: %1, %2\n"
                                                            "Conflitti: nessuno.\n")
                                                 .arg(localTime(fixedNow), progress.failureReason));

        // A resource the sync leaves alone is named, once, with why.
        {
            SyncLedger writer;
            writer.open(synced.book.path(), TestBook::password);
            writer.setAside({QStringLiteral("/alice/vant/doppio.ics"), "\"e1\"", QStringLiteral("riunione-7"),
                             QStringLiteral("un altro evento del calendario ha lo stesso UID")});
        }
        QVERIFY2(synced.status().out.endsWith(
                     QStringLiteral("Conflitti: nessuno.\nRisorse del calendario lasciate da parte: 1\n"
                                    "  /alice/vant/doppio.ics: un altro evento del calendario ha lo stesso UID "
                                    "(UID riunione-7)\n")),
                 qPrintable(synced.status().out));
    }

    void sync_refused_exitsOneWithTheReason_data() {
        QTest::addColumn<bool>("serverRunning");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << true << "il server ha rifiutato utente o password";
        QTest::newRow("server stopped") << false << "server non raggiungibile";
    }

    void sync_refused_exitsOneWithTheReason() {
        QFETCH(bool, serverRunning);
        QFETCH(QString, reason);
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        QCOMPARE(synced.setUp().code, 0);
        if (serverRunning)
            synced.secrets.entries[synced.secretKey()] = QStringLiteral("cambiata-sul-server");
        else
            synced.server.stop();
        const ToolRun run = synced.sync();
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("vant-db: ") + reason), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.shows(QStringLiteral("cambiata-sul-server")));
        QVERIFY(!synced.passwordShown());
        QVERIFY(synced.ledger()->progress().failureReason.startsWith(reason));
        // It stopped before anything went up.
        QVERIFY(sentTo(synced) == 0);
    }

    void sync_withoutStoredPassword_saysToSetUp() {
        SyncedBook synced;
        START_SERVER(synced);
        QCOMPARE(synced.setUp().code, 0);
        synced.secrets.entries.erase(synced.secretKey());
        const ToolRun run = synced.sync();
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("vant-db: manca la password del server: il portachiavi del desktop non la "
                                         "conserva. Ripetere vant-db sync setup oppure impostare "
                                         "VANT_SYNC_PASSWORD.\n"));
        // VANT_SYNC_PASSWORD is the way without a store.
        EnvironmentGuard guard("VANT_SYNC_PASSWORD");
        qputenv("VANT_SYNC_PASSWORD", serverPassword.toUtf8());
        const ToolRun withVariable = synced.sync();
        QVERIFY2(withVariable.code == 0, qPrintable(withVariable.err));
        QCOMPARE(withVariable.out, summaryLine(0, 0, 0, 0));
    }

    void sync_whileAnotherProgramHoldsTheBook_refuses() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        QCOMPARE(synced.setUp().code, 0);
        LockHolderProcess holder(synced.book.path());
        QVERIFY(holder.locked());
        BookLock probe(synced.book.path());
        QCOMPARE(probe.tryLock(), BookLock::Outcome::HeldElsewhere);
        const QString words = probe.refusal().description();
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("sync")},
              QStringList{QStringLiteral("sync"), QStringLiteral("setup"), QStringLiteral("--off")}}) {
            const ToolRun run = synced.run(arguments);
            QCOMPARE(run.code, 1);
            QCOMPARE(run.err, QStringLiteral("vant-db: %1\n").arg(words));
        }
        QVERIFY(synced.ledger()->account());
        QVERIFY(sentTo(synced) == 0);
        holder.release();
        QCOMPARE(synced.sync().out, summaryLine(1, 0, 0, 0));
    }

    void todayNotifySync_showsTheNoticeWhateverTheSyncDid_data() {
        QTest::addColumn<bool>("serverRunning");
        QTest::newRow("server answering") << true;
        QTest::newRow("server stopped") << false;
    }

    void todayNotifySync_showsTheNoticeWhateverTheSyncDid() {
        QFETCH(bool, serverRunning);
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        QCOMPARE(synced.setUp().code, 0);
        OtherDevice device = synced.otherDevice(QUrl(synced.ledger()->account()->calendarUrl));
        QCOMPARE(device
                     .put(device.hrefOf(QStringLiteral("medico.ics")),
                          OtherDevice::event(QStringLiteral("medico"), QStringLiteral("Medico"), fixedToday))
                     .status,
                 201);
        if (!serverRunning)
            synced.server.stop();

        const ToolRun run = synced.run({QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--sync")});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(synced.notifier.sent.size(), 1);
        const SyncProgress progress = synced.ledger()->progress();
        if (serverRunning) {
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
            QCOMPARE(synced.notifier.sent[0].summary, QStringLiteral("Vant: 2 eventi oggi"));
            QStringList lines = synced.notifier.sent[0].body.split(u'\n');
            lines.sort();
            QCOMPARE(lines, (QStringList{QStringLiteral("Bollo auto"), QStringLiteral("Medico")}));
            QCOMPARE(progress.lastSync, fixedNow);
            QVERIFY(!progress.lastFailure.isValid());
        } else {
            QCOMPARE(synced.notifier.sent[0].summary, QStringLiteral("Vant: 1 evento oggi"));
            QCOMPARE(synced.notifier.sent[0].body, QStringLiteral("Bollo auto"));
            QVERIFY(progress.failureReason.startsWith(u"server non raggiungibile"));
            QCOMPARE(run.err,
                     QStringLiteral("vant-db: sincronizzazione non riuscita: %1\n").arg(progress.failureReason));
            QVERIFY2(synced.status().out.contains(
                         QStringLiteral("Ultimo errore: %1, %2\n").arg(localTime(fixedNow), progress.failureReason)),
                     qPrintable(synced.runs.last().out));
        }
        QVERIFY(!synced.passwordShown());
    }

    void todayNotifySync_neverAsks() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        QCOMPARE(synced.setUp().code, 0);
        synced.secrets.entries.erase(synced.secretKey());
        // A password on the input is not read.
        const ToolRun run = synced.run({QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--sync")},
                                       serverPassword + u'\n');
        QCOMPARE(run.code, 0);
        QCOMPARE(synced.notifier.sent.size(), 1);
        QVERIFY2(run.err.contains(u"sincronizzazione non riuscita: manca la password del server"), qPrintable(run.err));
        QVERIFY(synced.ledger()->progress().failureReason.startsWith(u"manca la password del server"));
        QVERIFY(sentTo(synced) == 0);

        // A book without a server shows its notice with nothing said.
        SyncedBook plain;
        plain.book.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        const ToolRun quiet =
            plain.run({QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--sync")});
        QCOMPARE(quiet.code, 0);
        QVERIFY2(quiet.err.isEmpty(), qPrintable(quiet.err));
        QCOMPARE(plain.notifier.sent.size(), 1);
        QVERIFY(!plain.ledger()->account());
    }

    void loginEntry_syncsFirstWhenTheBookHasAServer() {
        QTemporaryDir config;
        EnvironmentGuard guard("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QString entry = autostartEntryPath();
        const QString tool = QStringLiteral("/opt/vant/vant-db");
        SyncedBook synced;
        START_SERVER(synced);

        // Set-up leaves alone an entry that is not there.
        QCOMPARE(synced.setUp().code, 0);
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(synced.runTool({QStringLiteral("autostart"), QStringLiteral("on")}).code, 0);
        QCOMPARE(QString::fromUtf8(fileBytes(entry)), autostartEntryText(tool, true));
        QVERIFY(autostartEntryText(tool, true).contains(u"\nExec=/opt/vant/vant-db today --notify --sync\n"));

        const ToolRun off = synced.run({QStringLiteral("sync"), QStringLiteral("setup"), QStringLiteral("--off")});
        QCOMPARE(off.code, 0);
        QCOMPARE(QString::fromUtf8(fileBytes(entry)), autostartEntryText(tool, false));
        QCOMPARE(synced.runTool({QStringLiteral("autostart"), QStringLiteral("on")}).code, 0);
        QCOMPARE(QString::fromUtf8(fileBytes(entry)), autostartEntryText(tool, false));

        const ToolRun again = synced.setUp();
        QCOMPARE(again.code, 0);
        QVERIFY2(
            again.out.contains(u"All'accesso l'avvio automatico sincronizza prima di mostrare gli eventi di oggi.\n"),
            qPrintable(again.out));
        QCOMPARE(QString::fromUtf8(fileBytes(entry)), autostartEntryText(tool, true));
    }

    void password_neverInTheBook() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        QCOMPARE(synced.setUp().code, 0);
        QCOMPARE(synced.sync().code, 0);
        synced.server.stop();
        QCOMPARE(synced.sync().code, 1);
        const std::optional<SyncAccountRecord> account = synced.ledger()->account();
        QVERIFY(account);
        for (const QString& value : {account->serverUrl, account->calendarUrl, account->user, account->calendarName})
            QVERIFY2(!value.contains(serverPassword), qPrintable(value));
        // The search finds what is there.
        const QStringList text = placesHolding(synced.book.path(), QStringLiteral("Dentista"));
        QVERIFY2(text.contains(u"dati.info") && text.contains(u"vant_sync_item.synced_text"),
                 qPrintable(text.join(u' ')));
        QCOMPARE(placesHolding(synced.book.path(), serverPassword), QStringList());
        QVERIFY(!synced.passwordShown());
    }

    void http_toAnotherHost_refusedWithoutConnecting() {
        // Every connection the tool would open goes to this listener on the loopback instead.
        QTcpServer trap;
        QVERIFY(trap.listen(QHostAddress::LocalHost));
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), trap.serverPort()));
        SyncedBook synced;
        const ToolRun run = synced.run({QStringLiteral("sync"), QStringLiteral("setup"),
                                        QStringLiteral("http://192.0.2.10:5232/"), QStringLiteral("--user"), user},
                                       serverPassword + u'\n');
        const bool connected = trap.hasPendingConnections() || trap.waitForNewConnection(0);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"--allow-http"), qPrintable(run.err));
        QVERIFY(!connected);
        QVERIFY(!synced.ledger()->account());
        QCOMPARE(synced.secrets.entries.size(), size_t(1));
        QVERIFY(!synced.passwordShown());
    }

    void setup_hostWithoutAddress_saysSoBeforeAsking_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("found");
        // Where nothing is wrong, the host that a lookup is asked for; empty for none.
        QTest::addColumn<QString>("lookedUp");
        QTest::addColumn<QString>("error");
        QTest::newRow("a typo in an address, plain HTTP")
            << "http://127.0.0.l:5600/" << false << "127.0.0.l"
            << "vant-db: server non trovato: nessun indirizzo per il nome «127.0.0.l» (controllare l'indirizzo).\n";
        QTest::newRow("a name without address, HTTPS")
            << "https://calendario.invalid/remote.php/dav" << false << "calendario.invalid"
            << "vant-db: server non trovato: nessun indirizzo per il nome «calendario.invalid» (controllare "
               "l'indirizzo).\n";
        QTest::newRow("a name found, plain HTTP to another host")
            << "http://nas.casa:5232/" << true << "nas.casa"
            << "vant-db: connessione non cifrata a nas.casa non permessa (usa https, o --allow-http)\n";
        QTest::newRow("an address is not looked up")
            << "http://192.0.2.10:5232/" << false << ""
            << "vant-db: connessione non cifrata a 192.0.2.10 non permessa (usa https, o --allow-http)\n";
        QTest::newRow("nor is an IPv6 address") << "http://[2001:db8::1]:5232/" << false << ""
                                                << "vant-db: connessione non cifrata a 2001:db8::1 non permessa (usa "
                                                   "https, o --allow-http)\n";
    }

    void setup_hostWithoutAddress_saysSoBeforeAsking() {
        QFETCH(QString, url);
        QFETCH(bool, found);
        QFETCH(QString, lookedUp);
        QFETCH(QString, error);
        // Every connection the tool would open goes to this listener on the loopback instead.
        QTcpServer trap;
        QVERIFY(trap.listen(QHostAddress::LocalHost));
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), trap.serverPort()));
        SyncedBook synced;
        QStringList asked;
        synced.findsNoHost = [&](const QString& host) {
            asked << host;
            return !found;
        };
        const ToolRun run =
            synced.run({QStringLiteral("sync"), QStringLiteral("setup"), url, QStringLiteral("--user"), user},
                       serverPassword + u'\n');
        const bool connected = trap.hasPendingConnections() || trap.waitForNewConnection(0);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, error);
        QCOMPARE(asked, lookedUp.isEmpty() ? QStringList() : QStringList{lookedUp});
        QVERIFY(!connected);
        QVERIFY(!synced.ledger()->account());
        QCOMPARE(synced.secrets.entries.size(), size_t(1));
        QVERIFY(!synced.passwordShown());
    }

    void resolver_findsThisComputer() { QVERIFY(!resolverFindsNoHost(QStringLiteral("localhost"))); }

    void setup_calendarPathTheServerDoesNotKnow_saysCalendarNotFound_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("a calendar not there") << "/alice/nonesiste/";
        QTest::newRow("deeper, under the calendar") << "/alice/calendar/nonesiste/";
    }

    void setup_calendarPathTheServerDoesNotKnow_saysCalendarNotFound() {
        QFETCH(QString, path);
        SyncedBook synced;
        START_SERVER(synced);
        const ToolRun run = synced.run({QStringLiteral("sync"), QStringLiteral("setup"),
                                        synced.server.url(path).toString(), QStringLiteral("--user"), user},
                                       serverPassword + u'\n');
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err,
                 QStringLiteral("vant-db: calendario non trovato: il server non conosce il percorso %1\n").arg(path));
        QVERIFY(!synced.ledger()->account());
        QCOMPARE(synced.secrets.entries.size(), size_t(1));
        // Its own calendar is found at its URL.
        const ToolRun found = synced.run({QStringLiteral("sync"), QStringLiteral("setup"),
                                          synced.server.calendarUrl().toString(), QStringLiteral("--user"), user},
                                         serverPassword + u'\n');
        QVERIFY2(found.code == 0, qPrintable(found.err));
    }

    void https_certificateChangedAfterTrust_saysSoWithBoth() {
        const QTemporaryDir folder;
        const CalendarServer::Tls tls{folder.filePath(QStringLiteral("cert.pem")),
                                      folder.filePath(QStringLiteral("key.pem"))};
        const auto makeCertificate = [&] {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                           QStringLiteral("-nodes"), QStringLiteral("-keyout"), tls.key, QStringLiteral("-out"),
                           tls.certificate, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=IP:127.0.0.1")});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                return QByteArray();
            const QList<QSslCertificate> certificates = QSslCertificate::fromPath(tls.certificate);
            return certificates.size() == 1 ? certificates.front().digest(QCryptographicHash::Sha256).toHex()
                                            : QByteArray();
        };
        const auto readable = [](const QByteArray& hex) {
            return QString::fromLatin1(QByteArray::fromHex(hex).toHex(':'));
        };
        const QByteArray trusted = makeCertificate();
        QVERIFY(!trusted.isEmpty());
        SyncedBook synced;
        CalendarServer server(CalendarServer::Kind::Radicale, user, serverPassword, tls);
        QVERIFY2(server.start(), qPrintable(server.log()));
        const ToolRun set = synced.run({QStringLiteral("sync"), QStringLiteral("setup"), server.rootUrl().toString(),
                                        QStringLiteral("--user"), user, QStringLiteral("--trust-certificate"),
                                        QString::fromLatin1(trusted)},
                                       serverPassword + u'\n');
        QVERIFY2(set.code == 0, qPrintable(set.err));
        QCOMPARE(synced.sync().code, 0);

        // The same address, another certificate: whoever answers there now.
        const QByteArray other = makeCertificate();
        QVERIFY(!other.isEmpty() && other != trusted);
        QVERIFY2(server.restart(), qPrintable(server.log()));
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        const ToolRun refused = synced.sync();
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("il certificato del server è cambiato: era quello fidato con "
                                                     "SHA-256 %1, ora è SHA-256 %2. Può voler dire che qualcuno si è "
                                                     "messo in mezzo")
                                          .arg(readable(trusted), readable(other))),
                 qPrintable(refused.err));
        QVERIFY(!refused.err.contains(u"non attendibile"));
        QVERIFY(synced.ledger()->progress().failureReason.contains(u"è cambiato"));
        QCOMPARE(synced.ledger()->account()->trustedCertificate, trusted);
        QVERIFY(!synced.passwordShown());
    }

    void https_certificateOfItsOwn_refusedWithItsFingerprintThenTrusted() {
        const QTemporaryDir folder;
        const CalendarServer::Tls tls{folder.filePath(QStringLiteral("cert.pem")),
                                      folder.filePath(QStringLiteral("key.pem"))};
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), tls.key, QStringLiteral("-out"), tls.certificate,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(tls.certificate);
        QCOMPARE(certificates.size(), 1);
        const QByteArray fingerprint = certificates.front().digest(QCryptographicHash::Sha256).toHex();

        SyncedBook synced;
        CalendarServer server(CalendarServer::Kind::Radicale, user, serverPassword, tls);
        QVERIFY2(server.start(), qPrintable(server.log()));
        const QStringList setup{QStringLiteral("sync"), QStringLiteral("setup"), server.rootUrl().toString(),
                                QStringLiteral("--user"), user};
        const ToolRun refused = synced.run(setup, serverPassword + u'\n');
        QCOMPARE(refused.code, 1);
        // However the message groups its digits.
        QString digits = refused.err.toLower();
        digits.remove(u':');
        QVERIFY2(digits.contains(QString::fromLatin1(fingerprint)), qPrintable(refused.err));
        QVERIFY(!synced.ledger()->account());
        QCOMPARE(synced.secrets.entries.size(), size_t(1));

        // As openssl prints it, in capitals with colons.
        QString typed = QString::fromLatin1(fingerprint.toUpper());
        for (qsizetype at = typed.size() - 2; at > 0; at -= 2)
            typed.insert(at, u':');
        const ToolRun trusted =
            synced.run(setup + QStringList{QStringLiteral("--trust-certificate"), typed}, serverPassword + u'\n');
        QVERIFY2(trusted.code == 0, qPrintable(trusted.err));
        QCOMPARE(synced.ledger()->account()->trustedCertificate, fingerprint);
        const ToolRun sync = synced.sync();
        QVERIFY2(sync.code == 0, qPrintable(sync.err));
        QVERIFY2(synced.status().out.contains(QStringLiteral("Certificato fidato: %1\n").arg(fingerprint)),
                 qPrintable(synced.runs.last().out));
    }

    void binary_onATerminal_asksForThePasswordWithoutEcho() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        const QTemporaryDir home;
        const QProcessEnvironment environment = keyringFreeEnvironment(home.path());
        const QStringList book{QStringLiteral("--db"), synced.book.path()};
        const QString prompt = QStringLiteral("Password di alice su 127.0.0.1: ");

        const ToolRun setup =
            runOnTerminal(QStringList{QStringLiteral("sync"), QStringLiteral("setup"),
                                      synced.server.rootUrl().toString(), QStringLiteral("--user"), user} +
                              book,
                          environment, prompt, serverPassword);
        QVERIFY2(setup.finished && setup.code == 0, qPrintable(setup.err));
        QVERIFY2(setup.out.contains(u"Calendario «Vant» su "), qPrintable(setup.out));
        QVERIFY(synced.ledger()->account());
        // No keyring kept it, so a sync on a terminal asks again.
        const ToolRun sync =
            runOnTerminal(QStringList{QStringLiteral("sync")} + book, environment, prompt, serverPassword);
        QVERIFY2(sync.finished && sync.code == 0, qPrintable(sync.err));
        QVERIFY2(sync.out.endsWith(summaryLine(1, 0, 0, 0)), qPrintable(sync.out));
        for (const ToolRun& run : {setup, sync}) {
            QVERIFY2(!run.shows(serverPassword), qPrintable(run.out));
            QCOMPARE(run.err.count(prompt), 1);
        }
    }

    void binary_setUpAndSync_passwordFromTheEnvironment() {
        SyncedBook synced;
        START_SERVER(synced);
        synced.book.add(QDate(2027, 3, 10), 0, QStringLiteral("Dentista"));
        const QTemporaryDir home;
        QProcessEnvironment environment = keyringFreeEnvironment(home.path());
        environment.insert(QStringLiteral("VANT_SYNC_PASSWORD"), serverPassword);
        const QStringList book{QStringLiteral("--db"), synced.book.path()};

        const ToolRun setup =
            runBinary(QStringList{QStringLiteral("sync"), QStringLiteral("setup"), synced.server.rootUrl().toString(),
                                  QStringLiteral("--user"), user} +
                          book,
                      environment);
        QVERIFY2(setup.code == 0, qPrintable(setup.err));
        QVERIFY2(setup.out.startsWith(u"Calendario «Vant» su "), qPrintable(setup.out));
        QVERIFY2(setup.err.contains(u"VANT_SYNC_PASSWORD"), qPrintable(setup.err));
        const ToolRun sync = runBinary(QStringList{QStringLiteral("sync")} + book, environment);
        QVERIFY2(sync.code == 0, qPrintable(sync.err));
        QCOMPARE(sync.out, summaryLine(1, 0, 0, 0));

        environment.insert(QStringLiteral("VANT_SYNC_PASSWORD"), QStringLiteral("non-e-questa"));
        const ToolRun refused = runBinary(QStringList{QStringLiteral("sync")} + book, environment);
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.startsWith(u"vant-db: il server ha rifiutato utente o password"), qPrintable(refused.err));
        for (const ToolRun& run : {setup, sync, refused}) {
            QVERIFY(!run.shows(serverPassword));
            QVERIFY(!run.shows(QStringLiteral("non-e-questa")));
        }
        // The list comes whatever the sync did.
        environment.insert(QStringLiteral("VANT_SYNC_PASSWORD"), serverPassword);
        synced.server.stop();
        const ToolRun today =
            runBinary(QStringList{QStringLiteral("today"), QStringLiteral("--sync")} + book, environment);
        QCOMPARE(today.code, 0);
        QVERIFY2(today.err.startsWith(u"vant-db: sincronizzazione non riuscita: server non raggiungibile"),
                 qPrintable(today.err));
        QVERIFY(!today.shows(serverPassword));
        environment.remove(QStringLiteral("VANT_SYNC_PASSWORD"));
        const ToolRun status =
            runBinary(QStringList{QStringLiteral("sync"), QStringLiteral("status")} + book, environment);
        QCOMPARE(status.code, 0);
        QVERIFY2(status.out.contains(u"Ultimo errore: "), qPrintable(status.out));
        QVERIFY(status.out.contains(u"server non raggiungibile"));
    }
};

QTEST_GUILESS_MAIN(VantDbSyncTest)
#include "test_vant_db_sync.moc"
