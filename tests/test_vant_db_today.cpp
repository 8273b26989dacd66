// vant-db today and autostart: today's list and the coming days' lists on a fixed day, the book
// left untouched, the desktop notification through a fake and through D-Bus, usage errors, and the
// login entry that runs it.
#include "core/error.h"
#include "store/event_store.h"
#include "support/environment_guard.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "tools/vant-db/autostart_entry.h"
#include "tools/vant-db/dbus_notifier.h"
#include "tools/vant-db/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>

using namespace vant;
using namespace vant::test;

namespace {

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");
// A Friday.
const QDate fixedToday(2027, 3, 5);

// The tool on the fixed day, as if installed in /opt/vant.
InProcessOptions onFixedDay() {
    InProcessOptions options;
    options.toolPath = QStringLiteral("/opt/vant/vant-db");
    options.today = fixedToday;
    return options;
}

QStringList linesOf(const QString& text) {
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList sorted(QStringList lines) {
    lines.sort();
    return lines;
}

// Whether the "dd/mm/yyyy text" lines come day after day.
bool daysInOrder(const QStringList& lines) {
    QList<QDate> days;
    for (const QString& line : lines)
        days << QDate::fromString(line.left(10), QStringLiteral("dd/MM/yyyy"));
    return std::all_of(days.cbegin(), days.cend(), [](QDate day) { return day.isValid(); }) &&
           std::is_sorted(days.cbegin(), days.cend());
}

QStringList textsOf(const std::vector<Event>& events) {
    QStringList texts;
    for (const Event& event : events)
        texts << event.text;
    return texts;
}

// A book on fixedToday with every way an event can fall on the next days or miss them.
void addWeek(TestBook& book) {
    book.add(QDate(2027, 3, 5), 0, QStringLiteral("Bollo auto"));
    book.add(QDate(2027, 3, 4), 1, QStringLiteral("Medicina"));
    book.add(QDate(2027, 2, 26), 7, QStringLiteral("Riunione"));
    book.add(QDate(2027, 3, 7), 0, QStringLiteral("Dentista"));
    book.add(QDate(2027, 3, 6), 30, QStringLiteral("Affitto"));
    // Its next repetition has passed unseen: it stays among the expired ones.
    book.add(QDate(2027, 2, 20), 7, QStringLiteral("Scaduto"));
    // Listed on the 6th by its repetition, which never moves it back, and on the 8th by its due date.
    book.add(QDate(2027, 3, 8), -2, QStringLiteral("All'indietro"));
    book.add(QDate(2027, 3, 4), 0, QStringLiteral("Ieri"));
}

// A D-Bus daemon of the test's own, which starts no services by itself.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <listen>unix:path=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(dir_.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();
        daemon_.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address")});
        while (daemon_.waitForReadyRead(30000) && !daemon_.canReadLine()) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.terminate();
        daemon_.waitForFinished(30000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when no bus could be started.
    const QString& address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// A connection of the test's own to a bus, closed when the scope ends.
class BusConnection {
public:
    BusConnection(const QString& address, const QString& name)
        : name_(name)
        , connection_(QDBusConnection::connectToBus(address, name)) {}
    ~BusConnection() { QDBusConnection::disconnectFromBus(name_); }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;
    QDBusConnection& connection() { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
};

struct ReceivedNotification {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

} // namespace

// A notification service that records what it is asked to show. Its methods are found by their
// D-Bus signature, so a call marshalled any other way than the service expects finds none.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities{QStringLiteral("body")};
    QList<ReceivedNotification> received;
    // Answers every notification with this error instead, when set.
    QString refusal;
    // What the service does once its reply to a notice has gone, given the notice's ID.
    std::function<void(QDBusConnection bus, uint id)> afterNotify;

    // A signal of the service, as the user's click or close makes it.
    static void tell(QDBusConnection& bus, const QString& name, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(notificationPath, notificationService, name);
        message.setArguments(arguments);
        bus.send(message);
    }

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        received.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        if (!refusal.isEmpty())
            sendErrorReply(refusal, QStringLiteral("not now"));
        // IDs that are not small counts, so that one mistaken for another shows.
        const uint id = 1000 + uint(received.size());
        if (afterNotify)
            QTimer::singleShot(0, this, [this, bus = connection(), id]() mutable { afterNotify(bus, id); });
        return id;
    }
    QStringList GetCapabilities() { return capabilities; }
};

// The fake service on a bus of the test's own, answering from a thread of its own, so that a
// notifier on this thread finds it answering while it waits for a reply.
class ServiceOnItsThread {
public:
    explicit ServiceOnItsThread(const QString& address)
        : bus_(address, QStringLiteral("vant-test-threaded-service")) {
        service.moveToThread(&thread_);
        thread_.start();
        registered_ = bus_.connection().registerObject(notificationPath, &service, QDBusConnection::ExportAllSlots) &&
                      bus_.connection().registerService(notificationService);
    }
    ~ServiceOnItsThread() {
        bus_.connection().unregisterService(notificationService);
        bus_.connection().unregisterObject(notificationPath);
        thread_.quit();
        thread_.wait();
    }
    ServiceOnItsThread(const ServiceOnItsThread&) = delete;
    ServiceOnItsThread& operator=(const ServiceOnItsThread&) = delete;
    bool isRegistered() const { return registered_; }

    FakeNotificationService service;

private:
    QThread thread_;
    BusConnection bus_;
    bool registered_ = false;
};

// What the service says after a notice, each "Signal +N argument": the signal of the notice whose
// ID is N after this one's (0 for this one), ActionInvoked with its action's key, NotificationClosed
// with its reason.
void answerWith(FakeNotificationService& service, const QStringList& answers) {
    service.afterNotify = [answers](QDBusConnection bus, uint id) {
        for (const QString& answer : answers) {
            const QStringList parts = answer.split(u' ');
            const uint noticeId = id + parts.at(1).mid(1).toUInt();
            if (parts.at(0) == u"ActionInvoked")
                FakeNotificationService::tell(bus, parts.at(0), {noticeId, parts.at(2)});
            else
                FakeNotificationService::tell(bus, parts.at(0), {noticeId, parts.at(2).toUInt()});
        }
    };
}

// A folder where the tool is installed beside the program and its book.
struct InstalledTool {
    explicit InstalledTool(const TestBook& book, bool withProgram = true,
                           QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        : folder(book.folder())
        , program(QDir(folder).filePath(QStringLiteral("vant"))) {
        if (!withProgram)
            return;
        QFile file(program);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\n");
        file.close();
        QFile::setPermissions(program, permissions);
    }
    InProcessOptions options(RecordingNotifier& notifier, QStringList& started) const {
        InProcessOptions options;
        options.programFolder = folder;
        options.toolPath = QDir(folder).filePath(QStringLiteral("vant-db"));
        options.today = fixedToday;
        options.notifier = &notifier;
        options.startProgram = [&started](const QString& program) {
            started << program;
            return true;
        };
        return options;
    }

    QString folder;
    QString program;
};

class TestVantDbToday : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFileInfo(toolBinaryPath).isExecutable(), qPrintable(toolBinaryPath)); }

    void today_listsWhatTodaysListShows_andLeavesTheBookAlone() {
        TestBook book;
        addWeek(book);
        const QByteArray before = book.bytes();
        const std::vector<StoredEvent> rowsBefore = book.events();
        RecordingNotifier notifier;
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--db"), book.path()},
                                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(run.out.endsWith(u'\n'));
        const QStringList lines = linesOf(run.out);
        QCOMPARE(sorted(lines),
                 (QStringList{QStringLiteral("Bollo auto"), QStringLiteral("Medicina"), QStringLiteral("Riunione")}));
        QVERIFY(notifier.sent.isEmpty());
        // Not even the repeating events moved.
        QCOMPARE(book.bytes(), before);
        QCOMPARE(book.events(), rowsBefore);

        // The program's own list of that day, in its order.
        EventStore store;
        store.open(book.path(), TestBook::password);
        QCOMPARE(lines, textsOf(store.rollForward(fixedToday)));
    }

    void today_nothingDue_printsNothing_data() {
        QTest::addColumn<bool>("withOtherDays");
        QTest::newRow("empty book") << false;
        QTest::newRow("events on other days") << true;
    }

    void today_nothingDue_printsNothing() {
        QFETCH(bool, withOtherDays);
        TestBook book;
        if (withOtherDays)
            addWeek(book);
        RecordingNotifier notifier;
        for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--notify")}}) {
            const ToolRun run = runInProcess(QStringList{QStringLiteral("today")} + arguments +
                                                 QStringList{QStringLiteral("--db"), book.path()},
                                             {.today = QDate(2027, 1, 15), .notifier = &notifier});
            QCOMPARE(run.code, 0);
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        }
        QVERIFY(notifier.sent.isEmpty());
    }

    void today_textsKeepOneLineEachWithoutControlCharacters() {
        TestBook book;
        book.add(fixedToday, 0, QStringLiteral("Prima riga\nseconda"));
        book.add(fixedToday, 0, QStringLiteral("Windows\r\nfine\rqui"));
        book.add(fixedToday, 0, QStringLiteral("  spazi e àccènti €  "));
        // What a terminal would run: escape sequences, a bell, a NUL, a tab, DEL and a C1 control.
        book.add(fixedToday, 0, QStringLiteral("\x1b]0;titolo\x07\x1b[2JPulito"));
        book.add(fixedToday, 0,
                 QString(QChar(u'\0')) + QStringLiteral("a\tb\x7f"
                                                        "c\u009b"
                                                        "31md"));
        RecordingNotifier notifier;
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--db"), book.path()},
                                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 0);
        QCOMPARE(sorted(linesOf(run.out)),
                 (QStringList{QStringLiteral("  spazi e àccènti €  "), QStringLiteral(" ]0;titolo  [2JPulito"),
                              QStringLiteral(" a b c 31md"), QStringLiteral("Prima riga seconda"),
                              QStringLiteral("Windows fine qui")}));
        for (const QChar c : run.out)
            QVERIFY2(c == u'\n' || c.category() != QChar::Other_Control, qPrintable(QString::number(c.unicode())));
    }

    void today_readOnlyFileInReadOnlyFolder_stillLists() {
        TestBook book;
        addWeek(book);
        const QByteArray before = book.bytes();
        const QFile::Permissions folderPermissions = QFile::permissions(book.folder());
        QVERIFY(QFile::setPermissions(book.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(book.folder(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        RecordingNotifier notifier;
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--db"), book.path()},
                                         {.today = fixedToday, .notifier = &notifier});
        const QStringList entries = QDir(book.folder()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(QFile::setPermissions(book.folder(), folderPermissions));
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(sorted(linesOf(run.out)),
                 (QStringList{QStringLiteral("Bollo auto"), QStringLiteral("Medicina"), QStringLiteral("Riunione")}));
        QCOMPARE(book.bytes(), before);
        QCOMPARE(entries, QStringList{QStringLiteral("db_vant.mdb")});
    }

    void today_withoutDb_readsTheBookBesideTheProgram() {
        TestBook book;
        addWeek(book);
        RecordingNotifier notifier;
        InProcessOptions options = onFixedDay();
        options.programFolder = book.folder();
        options.notifier = &notifier;
        const ToolRun run = runInProcess({QStringLiteral("today")}, options);
        QCOMPARE(run.code, 0);
        QCOMPARE(sorted(linesOf(run.out)),
                 (QStringList{QStringLiteral("Bollo auto"), QStringLiteral("Medicina"), QStringLiteral("Riunione")}));
    }

    void today_bookThatCannotBeRead_fails_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << "missing"
                                 << "non esiste";
        QTest::newRow("wrong password") << "password"
                                        << "Password non valida";
        QTest::newRow("not a database") << "text"
                                        << "Password non valida";
    }

    void today_bookThatCannotBeRead_fails() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestBook book;
        book.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        QString path = book.path();
        InProcessOptions options = onFixedDay();
        if (kind == u"missing") {
            path = book.folder() + QStringLiteral("/altro.mdb");
        } else if (kind == u"password") {
            options.password = QStringLiteral("sbagliata-e-segreta");
        } else {
            path = book.folder() + QStringLiteral("/appunti.mdb");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        RecordingNotifier notifier;
        options.notifier = &notifier;
        for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("--notify")}}) {
            const ToolRun run = runInProcess(
                QStringList{QStringLiteral("today")} + extra + QStringList{QStringLiteral("--db"), path}, options);
            QCOMPARE(run.code, 1);
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
            QVERIFY2(run.err.startsWith(u"vant-db: "), qPrintable(run.err));
            QVERIFY2(run.err.contains(path), qPrintable(run.err));
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
            QVERIFY(!run.err.contains(options.password));
            QVERIFY(!run.err.contains(TestBook::password));
        }
        QVERIFY(notifier.sent.isEmpty());
        QVERIFY(!QFile::exists(book.folder() + QStringLiteral("/altro.mdb")));
    }

    void today_failure_namesTheBookBeforeTheStoresMessage() {
        TestBook book;
        const QString wrong = QStringLiteral("sbagliata");
        QString description;
        try {
            EventStore store;
            store.open(book.path(), wrong);
            QFAIL("a wrong password opened the book");
        } catch (const Error& error) {
            description = error.description();
        }
        RecordingNotifier notifier;
        InProcessOptions options = onFixedDay();
        options.password = wrong;
        options.notifier = &notifier;
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--db"), book.path()}, options);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("vant-db: %1: %2\n").arg(book.path(), description));
    }

    void today_days_listsEachDayAsTheProgramOpenedDailyWould_data() {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QStringList>("lines");
        const QStringList first{QStringLiteral("05/03/2027 Bollo auto"), QStringLiteral("05/03/2027 Medicina"),
                                QStringLiteral("05/03/2027 Riunione")};
        const QStringList nextThree{
            QStringLiteral("06/03/2027 Affitto"),  QStringLiteral("06/03/2027 All'indietro"),
            QStringLiteral("06/03/2027 Medicina"), QStringLiteral("07/03/2027 Dentista"),
            QStringLiteral("07/03/2027 Medicina"), QStringLiteral("08/03/2027 All'indietro"),
            QStringLiteral("08/03/2027 Medicina"),
        };
        const QStringList nextFour{QStringLiteral("09/03/2027 Medicina"), QStringLiteral("10/03/2027 Medicina"),
                                   QStringLiteral("11/03/2027 Medicina"), QStringLiteral("12/03/2027 Medicina"),
                                   QStringLiteral("12/03/2027 Riunione")};
        QTest::newRow("today only") << "1" << first;
        QTest::newRow("four days") << "4" << first + nextThree;
        QTest::newRow("eight days, a week's repetition comes back") << "8" << first + nextThree + nextFour;
    }

    void today_days_listsEachDayAsTheProgramOpenedDailyWould() {
        QFETCH(QString, days);
        QFETCH(QStringList, lines);
        TestBook book;
        addWeek(book);
        const QByteArray before = book.bytes();
        RecordingNotifier notifier;
        const ToolRun run =
            runInProcess({QStringLiteral("today"), QStringLiteral("--days"), days, QStringLiteral("--db"), book.path()},
                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QStringList printed = linesOf(run.out);
        // Lines of one day may come in the database's order, but the days come in order.
        QCOMPARE(sorted(printed), lines);
        QVERIFY2(daysInOrder(printed), qPrintable(run.out));
        QCOMPARE(book.bytes(), before);
    }

    void today_days_followsWhatTheProgramShowsDayByDay() {
        // The same book opened by the program on each day in turn.
        TestBook book;
        addWeek(book);
        TestBook program;
        addWeek(program);
        RecordingNotifier notifier;
        // Past the monthly repetition.
        const int days = 40;
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--days"), QString::number(days),
                                          QStringLiteral("--db"), book.path()},
                                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 0);
        QStringList shown;
        EventStore store;
        store.open(program.path(), TestBook::password);
        for (int day = 0; day < days; ++day) {
            const QDate date = fixedToday.addDays(day);
            for (const QString& text : textsOf(store.rollForward(date)))
                shown << date.toString(QStringLiteral("dd/MM/yyyy ")) + text;
        }
        QVERIFY(shown.contains(QStringLiteral("05/04/2027 Affitto")));
        const QStringList printed = linesOf(run.out);
        QCOMPARE(sorted(printed), sorted(shown));
        QVERIFY2(daysInOrder(printed), qPrintable(run.out));
    }

    void today_days_upToTenYears() {
        TestBook book;
        RecordingNotifier notifier;
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--days"), QStringLiteral("3650"),
                                          QStringLiteral("--db"), book.path()},
                                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    void today_badArguments_areUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("days without a number") << QStringList{QStringLiteral("--days")};
        QTest::newRow("no days") << QStringList{QStringLiteral("--days"), QStringLiteral("0")};
        QTest::newRow("negative days") << QStringList{QStringLiteral("--days"), QStringLiteral("-3")};
        QTest::newRow("days not a number") << QStringList{QStringLiteral("--days"), QStringLiteral("tre")};
        QTest::newRow("fraction of days") << QStringList{QStringLiteral("--days"), QStringLiteral("1.5")};
        QTest::newRow("more than ten years") << QStringList{QStringLiteral("--days"), QStringLiteral("3651")};
        QTest::newRow("days twice") << QStringList{QStringLiteral("--days"), QStringLiteral("2"),
                                                   QStringLiteral("--days"), QStringLiteral("3")};
        QTest::newRow("notify twice") << QStringList{QStringLiteral("--notify"), QStringLiteral("--notify")};
        QTest::newRow("notify for many days")
            << QStringList{QStringLiteral("--days"), QStringLiteral("2"), QStringLiteral("--notify")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--domani")};
        QTest::newRow("a stray word") << QStringList{QStringLiteral("oggi")};
        QTest::newRow("db without a path") << QStringList{QStringLiteral("--db")};
    }

    void today_badArguments_areUsageErrors() {
        QFETCH(QStringList, arguments);
        TestBook book;
        book.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        RecordingNotifier notifier;
        InProcessOptions options = onFixedDay();
        options.programFolder = book.folder();
        options.notifier = &notifier;
        const ToolRun run = runInProcess(QStringList{QStringLiteral("today")} + arguments, options);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(u"Uso: vant-db today"), qPrintable(run.err));
        QVERIFY(notifier.sent.isEmpty());
    }

    void today_help_namesEveryOption() {
        InProcessOptions options = onFixedDay();
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--help")}, options);
        QCOMPARE(run.code, 0);
        for (const char* option : {"--days N", "--notify", "--db PERCORSO"})
            QVERIFY2(run.out.contains(QLatin1String(option)), option);
        const ToolRun all = runInProcess({QStringLiteral("--help")}, options);
        QVERIFY(all.out.contains(run.out));
        QVERIFY(all.out.contains(u"Uso: vant-db autostart on|off"));
    }

    void notify_sendsOneNotificationOfTodaysEvents_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("summary");
        QTest::newRow("one") << QStringList{QStringLiteral("Bollo auto")} << "Vant: 1 evento oggi";
        QTest::newRow("three") << QStringList{QStringLiteral("Bollo auto"), QStringLiteral("Medicina <2> & acqua"),
                                              QStringLiteral("Riunione")}
                               << "Vant: 3 eventi oggi";
        QTest::newRow("twelve") << QStringList{QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),
                                               QStringLiteral("4"),  QStringLiteral("5"),  QStringLiteral("6"),
                                               QStringLiteral("7"),  QStringLiteral("8"),  QStringLiteral("9"),
                                               QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12")}
                                << "Vant: 12 eventi oggi";
    }

    void notify_sendsOneNotificationOfTodaysEvents() {
        QFETCH(QStringList, texts);
        QFETCH(QString, summary);
        TestBook book;
        // Half due today, half by their repetition; one that is not today's.
        for (qsizetype at = 0; at < texts.size(); ++at)
            book.add(at % 2 ? fixedToday.addDays(-10) : fixedToday, at % 2 ? 10 : 0, texts.at(at));
        book.add(fixedToday.addDays(1), 0, QStringLiteral("Domani"));
        const QByteArray before = book.bytes();
        RecordingNotifier notifier;
        const ToolRun run =
            runInProcess({QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), book.path()},
                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(notifier.sent.size(), 1);
        QCOMPARE(notifier.sent.first().appName, QStringLiteral("Vant"));
        QCOMPARE(notifier.sent.first().summary, summary);
        // The texts as they are, one a line; escaping is the service's business.
        QCOMPARE(sorted(notifier.sent.first().body.split(u'\n')), sorted(texts));
        QCOMPARE(book.bytes(), before);
    }

    void notify_countsTheExpiredEventsToo_data() {
        QTest::addColumn<int>("dueToday");
        QTest::addColumn<int>("expired");
        QTest::addColumn<QString>("summary");
        QTest::newRow("today's only") << 2 << 0 << "Vant: 2 eventi oggi";
        QTest::newRow("one of each") << 1 << 1 << "Vant: 1 evento oggi, 1 scaduto";
        QTest::newRow("both") << 2 << 3 << "Vant: 2 eventi oggi, 3 scaduti";
        QTest::newRow("one expired only") << 0 << 1 << "Vant: nessun evento oggi, 1 scaduto";
        QTest::newRow("expired only") << 0 << 3 << "Vant: nessun evento oggi, 3 scaduti";
    }

    void notify_countsTheExpiredEventsToo() {
        QFETCH(int, dueToday);
        QFETCH(int, expired);
        QFETCH(QString, summary);
        TestBook book;
        QStringList texts;
        for (int at = 0; at < dueToday; ++at) {
            texts << QStringLiteral("Oggi %1").arg(at);
            // One due today, the others by their repetition.
            book.add(at == 0 ? fixedToday : fixedToday.addDays(-7), at == 0 ? 0 : 7, texts.last());
        }
        // Expired both ways: a date gone by, and a repetition that passed unseen.
        for (int at = 0; at < expired; ++at)
            book.add(fixedToday.addDays(-20 - at), at % 2 ? 0 : 7, QStringLiteral("Scaduto %1").arg(at));
        // Neither: one to come, and one whose repetition is tomorrow.
        book.add(fixedToday.addDays(3), 0, QStringLiteral("Dopo"));
        book.add(fixedToday.addDays(-6), 7, QStringLiteral("Domani"));
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            QCOMPARE(store.expired(fixedToday)->size(), qint64(expired));
        }
        const QByteArray before = book.bytes();
        RecordingNotifier notifier;
        const ToolRun run =
            runInProcess({QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), book.path()},
                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(notifier.sent.size(), 1);
        QCOMPARE(notifier.sent.first().summary, summary);
        // The body lists today's events; the expired ones are counted, which may be thousands.
        QCOMPARE(notifier.sent.first().body.isEmpty() ? QStringList() : sorted(notifier.sent.first().body.split(u'\n')),
                 texts);
        QCOMPARE(book.bytes(), before);
    }

    void notify_click_startsTheProgramBesideTheTool_data() {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("clickable");
        QTest::newRow("the book beside the tool") << "beside"
                                                  << "runs" << true;
        QTest::newRow("the same book by --db") << "same by --db"
                                               << "runs" << true;
        // The program opens only the book beside it.
        QTest::newRow("another book") << "another"
                                      << "runs" << false;
        QTest::newRow("no program beside the tool") << "beside"
                                                    << "none" << false;
        QTest::newRow("a program that cannot run") << "beside"
                                                   << "not executable" << false;
        QTest::newRow("the tool's place unknown") << "beside"
                                                  << "tool unknown" << false;
    }

    void notify_click_startsTheProgramBesideTheTool() {
        QFETCH(QString, book);
        QFETCH(QString, program);
        QFETCH(bool, clickable);
        TestBook beside;
        beside.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        TestBook another;
        another.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        const InstalledTool installed(beside, program != u"none",
                                      program == u"not executable"
                                          ? QFile::ReadOwner | QFile::WriteOwner
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        RecordingNotifier notifier;
        notifier.click = true;
        QStringList started;
        InProcessOptions options = installed.options(notifier, started);
        if (program == u"tool unknown")
            options.toolPath.clear();
        QStringList arguments{QStringLiteral("today"), QStringLiteral("--notify")};
        if (book == u"same by --db")
            arguments << QStringLiteral("--db") << QDir(beside.folder()).filePath(QStringLiteral("./db_vant.mdb"));
        else if (book == u"another")
            arguments << QStringLiteral("--db") << another.path();
        const ToolRun run = runInProcess(arguments, options);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(notifier.sent.size(), 1);
        QCOMPARE(notifier.sent.first().summary, QStringLiteral("Vant: 1 evento oggi"));
        QCOMPARE(notifier.sent.first().clickLabel, clickable ? QStringLiteral("Apri Vant") : QString());
        QCOMPARE(started, clickable ? QStringList{installed.program} : QStringList());
    }

    void notify_clickedButTheProgramDoesNotStart_fails() {
        TestBook book;
        book.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        const InstalledTool installed(book);
        RecordingNotifier notifier;
        notifier.click = true;
        QStringList started;
        InProcessOptions options = installed.options(notifier, started);
        options.startProgram = [&started](const QString& program) {
            started << program;
            return false;
        };
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--notify")}, options);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("vant-db: impossibile avviare il programma %1.\n").arg(installed.program));
        QCOMPARE(started, QStringList{installed.program});
    }

    void notify_textWithLineBreaks_staysOneLine() {
        TestBook book;
        book.add(fixedToday, 0, QStringLiteral("Pagare\nla luce"));
        RecordingNotifier notifier;
        QCOMPARE(
            runInProcess({QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), book.path()},
                         {.today = fixedToday, .notifier = &notifier})
                .code,
            0);
        QCOMPARE(notifier.sent.size(), 1);
        QCOMPARE(notifier.sent.first().body, QStringLiteral("Pagare la luce"));
    }

    void notify_serviceFails_reportsItAndFails() {
        TestBook book;
        book.add(fixedToday, 0, QStringLiteral("Bollo auto"));
        RecordingNotifier notifier;
        notifier.failure = QStringLiteral("il servizio delle notifiche del desktop non risponde.");
        const ToolRun run =
            runInProcess({QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), book.path()},
                         {.today = fixedToday, .notifier = &notifier});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QCOMPARE(run.err, QStringLiteral("vant-db: il servizio delle notifiche del desktop non risponde.\n"));
        QCOMPARE(notifier.sent.size(), 1);
    }

    void dbusNotifier_withoutBus_saysSoInItalian() {
        BusConnection bus(QStringLiteral("unix:path=/nonexistent/vant-test-bus"), QStringLiteral("vant-test-none"));
        QVERIFY(!bus.connection().isConnected());
        DbusNotifier notifier(bus.connection());
        QVERIFY(!notifier.notify(QStringLiteral("Vant"), QStringLiteral("Vant: 1 evento oggi"),
                                 QStringLiteral("Bollo auto")));
        QVERIFY2(notifier.errorString().contains(u"nessun bus di sessione"), qPrintable(notifier.errorString()));
        QVERIFY2(notifier.errorString().endsWith(u": notifica non inviata."), qPrintable(notifier.errorString()));
    }

    void dbusNotifier_noServiceOnTheBus_saysSoInItalian() {
        PrivateBus privateBus;
        if (privateBus.address().isEmpty())
            QSKIP("no dbus-daemon to run a bus of the test's own");
        BusConnection bus(privateBus.address(), QStringLiteral("vant-test-client"));
        QVERIFY(bus.connection().isConnected());
        DbusNotifier notifier(bus.connection());
        QVERIFY(!notifier.notify(QStringLiteral("Vant"), QStringLiteral("Vant: 1 evento oggi"),
                                 QStringLiteral("Bollo auto")));
        QVERIFY2(notifier.errorString().contains(u"nessun servizio di notifiche del desktop risponde"),
                 qPrintable(notifier.errorString()));
        QVERIFY2(notifier.errorString().contains(u"org.freedesktop.DBus.Error.ServiceUnknown"),
                 qPrintable(notifier.errorString()));
    }

    void dbusNotifier_clickableNotice_waitsForTheServicesAnswer_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("clicked");
        const QStringList actions{QStringLiteral("body"), QStringLiteral("actions")};
        QTest::newRow("clicked") << actions << QStringList{"ActionInvoked +0 default"} << true;
        QTest::newRow("closed unclicked") << actions << QStringList{"NotificationClosed +0 2"} << false;
        QTest::newRow("expired") << actions << QStringList{"NotificationClosed +0 1"} << false;
        QTest::newRow("another action, then closed")
            << actions << QStringList{"ActionInvoked +0 altro", "NotificationClosed +0 2"} << false;
        QTest::newRow("another notice clicked, then this one closed")
            << actions << QStringList{"ActionInvoked +1 default", "NotificationClosed +0 2"} << false;
        QTest::newRow("another notice closed, then this one clicked")
            << actions << QStringList{"NotificationClosed +7 1", "ActionInvoked +0 default"} << true;
        QTest::newRow("no actions on the service")
            << QStringList{QStringLiteral("body")} << QStringList{"ActionInvoked +0 default"} << false;
        QTest::newRow("no answer") << actions << QStringList{} << false;
    }

    void dbusNotifier_clickableNotice_waitsForTheServicesAnswer() {
        QFETCH(QStringList, capabilities);
        QFETCH(QStringList, answers);
        QFETCH(bool, clicked);
        PrivateBus privateBus;
        if (privateBus.address().isEmpty())
            QSKIP("no dbus-daemon to run a bus of the test's own");
        ServiceOnItsThread running(privateBus.address());
        QVERIFY(running.isRegistered());
        running.service.capabilities = capabilities;
        answerWith(running.service, answers);
        BusConnection bus(privateBus.address(), QStringLiteral("vant-test-client"));
        // A notice closed or clicked ends the wait: only where nothing comes is it waited out, so
        // that a close not heard shows as a test that does not end.
        DbusNotifier notifier(bus.connection(),
                              answers.isEmpty() ? std::chrono::milliseconds(300) : DbusNotifier::defaultClickWait);
        int clicks = 0;
        QVERIFY2(notifier.notify({QStringLiteral("Vant"), QStringLiteral("Vant: 1 evento oggi"),
                                  QStringLiteral("Bollo auto"), QStringLiteral("Apri Vant"), [&] { ++clicks; }}),
                 qPrintable(notifier.errorString()));
        QCOMPARE(clicks, clicked ? 1 : 0);
        QCOMPARE(running.service.received.size(), 1);
        QCOMPARE(running.service.received.first().actions,
                 capabilities.contains(QStringLiteral("actions"))
                     ? (QStringList{QStringLiteral("default"), QStringLiteral("Apri Vant")})
                     : QStringList());
        // A notice that only tells offers nothing to click, and is not waited for.
        answerWith(running.service, {QStringLiteral("ActionInvoked +0 default")});
        QVERIFY(notifier.notify(QStringLiteral("Vant"), QStringLiteral("Vant: 1 evento oggi"), QStringLiteral("x")));
        QCOMPARE(running.service.received.size(), 2);
        QVERIFY(running.service.received.last().actions.isEmpty());
    }

    void dbusNotifier_onTheSessionBus_showsTheNotification() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(notificationService))
            QSKIP("no notification service on the session bus");
        DbusNotifier notifier;
        QVERIFY2(notifier.notify(QStringLiteral("Vant"), QStringLiteral("Vant: 1 evento oggi"),
                                 QStringLiteral("Prova di vant-db: questa notifica si può chiudere.")),
                 qPrintable(notifier.errorString()));
        QVERIFY(notifier.errorString().isEmpty());
    }

    void binary_today_listsTodaysEvents() {
        TestBook book;
        const QDate before = QDate::currentDate();
        for (int day = 0; day < 2; ++day) {
            book.add(before.addDays(day), 0, QStringLiteral("Scade il ") + before.addDays(day).toString(Qt::ISODate));
            book.add(before.addDays(day - 3), 3,
                     QStringLiteral("Torna il ") + before.addDays(day).toString(Qt::ISODate));
        }
        const QByteArray bytes = book.bytes();
        const ToolRun run =
            runBinary({QStringLiteral("today"), QStringLiteral("--db"), book.path()}, toolEnvironment());
        const QDate after = QDate::currentDate();
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // Whichever day the tool saw, if midnight passed meanwhile.
        QStringList possible;
        for (QDate day = before; day <= after; day = day.addDays(1))
            possible << QStringLiteral("Scade il %1\nTorna il %1\n").arg(day.toString(Qt::ISODate));
        QVERIFY2(possible.contains(sorted(linesOf(run.out)).join(u'\n') + u'\n'), qPrintable(run.out));
        QCOMPARE(book.bytes(), bytes);
    }

    void binary_notify_reachesTheServiceOnTheSessionBus_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("bodyOfFirst");
        QTest::newRow("plain body") << QStringList{QStringLiteral("body")} << "Luce & gas <casa>";
        QTest::newRow("body with markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")} << "Luce &amp; gas &lt;casa&gt;";
    }

    void binary_notify_reachesTheServiceOnTheSessionBus() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, bodyOfFirst);
        PrivateBus privateBus;
        if (privateBus.address().isEmpty())
            QSKIP("no dbus-daemon to run a bus of the test's own");
        BusConnection bus(privateBus.address(), QStringLiteral("vant-test-service"));
        FakeNotificationService service;
        service.capabilities = capabilities;
        QVERIFY(bus.connection().registerObject(notificationPath, &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.connection().registerService(notificationService));

        TestBook book;
        const QDate before = QDate::currentDate();
        for (int day = 0; day < 2; ++day) {
            book.add(before.addDays(day), 0, QStringLiteral("Luce & gas <casa>"));
            book.add(before.addDays(day), 0, QStringLiteral("Giorno ") + before.addDays(day).toString(Qt::ISODate));
        }
        QProcessEnvironment environment = toolEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBus.address());
        QProcess process;
        process.setProcessEnvironment(environment);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(toolBinaryPath,
                      {QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), book.path()});
        // The service answers from this thread's event loop while the tool waits for it.
        QVERIFY(finished.wait(60000));
        const QDate after = QDate::currentDate();
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(process.readAllStandardOutput().isEmpty());

        QCOMPARE(service.received.size(), 1);
        const ReceivedNotification& received = service.received.first();
        QCOMPARE(received.appName, QStringLiteral("Vant"));
        QCOMPARE(received.replacesId, uint(0));
        QCOMPARE(received.summary, QStringLiteral("Vant: 2 eventi oggi"));
        QList<QStringList> possible;
        for (QDate day = before; day <= after; day = day.addDays(1))
            possible << sorted({bodyOfFirst, QStringLiteral("Giorno ") + day.toString(Qt::ISODate)});
        QVERIFY2(possible.contains(sorted(received.body.split(u'\n'))), qPrintable(received.body));
        QVERIFY(received.actions.isEmpty());
        QCOMPARE(received.expireTimeout, -1);
    }

    void binary_notify_clicked_startsTheProgramBesideTheTool() {
        PrivateBus privateBus;
        if (privateBus.address().isEmpty())
            QSKIP("no dbus-daemon to run a bus of the test's own");
        BusConnection bus(privateBus.address(), QStringLiteral("vant-test-service"));
        FakeNotificationService service;
        service.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
        answerWith(service, {QStringLiteral("ActionInvoked +0 default")});
        QVERIFY(bus.connection().registerObject(notificationPath, &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.connection().registerService(notificationService));
        // The tool installed beside a program that leaves a mark, and the book beside both.
        TestBook book;
        for (int day = 0; day < 2; ++day)
            book.add(QDate::currentDate().addDays(day), 0, QStringLiteral("Bollo auto"));
        const QString tool = QDir(book.folder()).filePath(QStringLiteral("vant-db"));
        QVERIFY(QFile::copy(toolBinaryPath, tool));
        const QString mark = QDir(book.folder()).filePath(QStringLiteral("avviato"));
        {
            QFile program(QDir(book.folder()).filePath(QStringLiteral("vant")));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
            QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QProcessEnvironment environment = toolEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBus.address());
        QProcess process;
        process.setProcessEnvironment(environment);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(tool, {QStringLiteral("today"), QStringLiteral("--notify")});
        // The service answers and clicks from this thread's event loop while the tool waits.
        QVERIFY(finished.wait(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(service.received.size(), 1);
        QCOMPARE(service.received.first().actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("Apri Vant")}));
        // Started on its own, the program may end after the tool.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 30000);
    }

    void binary_notify_serviceRefuses_failsInItalian() {
        PrivateBus privateBus;
        if (privateBus.address().isEmpty())
            QSKIP("no dbus-daemon to run a bus of the test's own");
        BusConnection bus(privateBus.address(), QStringLiteral("vant-test-service"));
        FakeNotificationService service;
        service.refusal = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
        QVERIFY(bus.connection().registerObject(notificationPath, &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.connection().registerService(notificationService));
        TestBook book;
        for (int day = 0; day < 2; ++day)
            book.add(QDate::currentDate().addDays(day), 0, QStringLiteral("Bollo auto"));
        QProcessEnvironment environment = toolEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBus.address());
        QProcess process;
        process.setProcessEnvironment(environment);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(toolBinaryPath,
                      {QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), book.path()});
        QVERIFY(finished.wait(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(service.received.size(), 1);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 QStringLiteral("vant-db: il servizio di notifiche del desktop ha rifiutato la notifica "
                                "(org.freedesktop.DBus.Error.AccessDenied): notifica non inviata.\n"));
    }

    void binary_notify_withoutBus_failsInItalian() {
        TestBook book;
        for (int day = 0; day < 2; ++day)
            book.add(QDate::currentDate().addDays(day), 0, QStringLiteral("Bollo auto"));
        QProcessEnvironment environment = toolEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/vant-test-bus"));
        const ToolRun run = runBinary(
            {QStringLiteral("today"), QStringLiteral("--notify"), QStringLiteral("--db"), book.path()}, environment);
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.contains(u"vant-db: nessun bus di sessione D-Bus raggiungibile: notifica non inviata.\n"),
                 qPrintable(run.err));
    }

    void autostart_on_writesTheLoginEntry_data() {
        QTest::addColumn<QString>("toolPath");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain path") << "/opt/vant/vant-db"
                                    << "/opt/vant/vant-db today --notify";
        QTest::newRow("letters beyond ASCII") << "/opt/città/vant-db"
                                              << "/opt/città/vant-db today --notify";
        QTest::newRow("spaces") << "/home/anna/Vant Promemoria/vant-db"
                                << "\"/home/anna/Vant Promemoria/vant-db\" today --notify";
        QTest::newRow("percent") << "/opt/vant%u/vant-db"
                                 << "/opt/vant%%u/vant-db today --notify";
        QTest::newRow("quote and parentheses") << "/opt/l'agenda (2)/vant-db"
                                               << "\"/opt/l'agenda (2)/vant-db\" today --notify";
        QTest::newRow("tilde") << "/srv/~anna/vant-db"
                               << "\"/srv/~anna/vant-db\" today --notify";
        // Escaped inside the quotes, then every backslash doubled as in any string value.
        QTest::newRow("double quote, dollar, backquote") << "/opt/a\"b$c`d/vant-db"
                                                         << "\"/opt/a\\\\\"b\\\\$c\\\\`d/vant-db\" today --notify";
        QTest::newRow("backslash") << "/opt/a\\b/vant-db"
                                   << "\"/opt/a\\\\\\\\b/vant-db\" today --notify";
    }

    void autostart_on_writesTheLoginEntry() {
        QFETCH(QString, toolPath);
        QFETCH(QString, exec);
        QTemporaryDir config;
        EnvironmentGuard guard("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        InProcessOptions options = onFixedDay();
        options.toolPath = toolPath;
        const ToolRun run = runInProcess({QStringLiteral("autostart"), QStringLiteral("on")}, options);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QString path = config.path() + QStringLiteral("/autostart/vant-today.desktop");
        QCOMPARE(run.out, QStringLiteral("Avvio automatico attivato: %1\n").arg(path));
        QCOMPARE(QString::fromUtf8(fileBytes(path)), QStringLiteral("[Desktop Entry]\n"
                                                                    "Type=Application\n"
                                                                    "Name=Vant\n"
                                                                    "Comment=Mostra gli eventi di oggi in una "
                                                                    "notifica all'accesso\n"
                                                                    "Exec=%1\n"
                                                                    "Terminal=false\n"
                                                                    "X-GNOME-Autostart-enabled=true\n")
                                                         .arg(exec));
        QCOMPARE(QDir(config.path() + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("vant-today.desktop")});

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("no desktop-file-validate");
        QProcess validate;
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished(60000));
        const QString report = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
        QVERIFY2(validate.exitCode() == 0 && !report.contains(u"error"), qPrintable(report));
    }

    void autostart_onTwice_andOff_data() {
        QTest::addColumn<bool>("staleEntry");
        QTest::newRow("no entry before") << false;
        QTest::newRow("an old entry before") << true;
    }

    void autostart_onTwice_andOff() {
        QFETCH(bool, staleEntry);
        QTemporaryDir config;
        EnvironmentGuard guard("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QString path = config.path() + QStringLiteral("/autostart/vant-today.desktop");
        if (staleEntry) {
            QVERIFY(QDir().mkpath(config.path() + QStringLiteral("/autostart")));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\nName=Vecchio\nExec=/vecchio/vant-db today\n"
                       "X-Altro=una riga più lunga della voce nuova, che non deve restarne in coda\n");
        }
        InProcessOptions options = onFixedDay();
        QCOMPARE(runInProcess({QStringLiteral("autostart"), QStringLiteral("on")}, options).code, 0);
        const QByteArray once = fileBytes(path);
        QVERIFY(once.contains("Exec=/opt/vant/vant-db today --notify\n"));
        QVERIFY(!once.contains("Vecchio") && !once.contains("X-Altro"));
        const ToolRun again = runInProcess({QStringLiteral("autostart"), QStringLiteral("on")}, options);
        QCOMPARE(again.code, 0);
        QCOMPARE(fileBytes(path), once);

        const ToolRun off = runInProcess({QStringLiteral("autostart"), QStringLiteral("off")}, options);
        QCOMPARE(off.code, 0);
        QVERIFY2(off.err.isEmpty(), qPrintable(off.err));
        QCOMPARE(off.out, QStringLiteral("Avvio automatico disattivato: rimosso %1\n").arg(path));
        QVERIFY(!QFile::exists(path));

        const ToolRun offAgain = runInProcess({QStringLiteral("autostart"), QStringLiteral("off")}, options);
        QCOMPARE(offAgain.code, 0);
        QVERIFY2(offAgain.err.isEmpty(), qPrintable(offAgain.err));
        QCOMPARE(offAgain.out, QStringLiteral("Avvio automatico già disattivato: %1 non esiste.\n").arg(path));
        // Nothing else in the configuration was touched.
        QVERIFY(QDir(config.path() + QStringLiteral("/autostart")).isEmpty());
        QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("autostart")});
    }

    void autostart_configFolder_followsXdgConfigHome_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << true << "{temp}/altrove"
                             << "{temp}/altrove/autostart";
        QTest::newRow("set with a trailing separator") << true << "{temp}/altrove/"
                                                       << "{temp}/altrove/autostart";
        QTest::newRow("unset") << false << ""
                               << "{temp}/casa/.config/autostart";
        QTest::newRow("empty") << true << ""
                               << "{temp}/casa/.config/autostart";
        QTest::newRow("relative, so ignored") << true << "relativa/config"
                                              << "{temp}/casa/.config/autostart";
    }

    void autostart_configFolder_followsXdgConfigHome() {
        QFETCH(bool, set);
        QFETCH(QString, configHome);
        QFETCH(QString, folder);
        QTemporaryDir temp;
        folder.replace(QStringLiteral("{temp}"), temp.path());
        EnvironmentGuard configGuard("XDG_CONFIG_HOME");
        EnvironmentGuard homeGuard("HOME");
        qputenv("HOME", QFile::encodeName(temp.filePath(QStringLiteral("casa"))));
        if (set)
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.replace(QStringLiteral("{temp}"), temp.path())));
        else
            qunsetenv("XDG_CONFIG_HOME");
        const QString path = folder + QStringLiteral("/vant-today.desktop");
        QCOMPARE(autostartEntryPath(), path);
        InProcessOptions options = onFixedDay();
        QCOMPARE(runInProcess({QStringLiteral("autostart"), QStringLiteral("on")}, options).code, 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(runInProcess({QStringLiteral("autostart"), QStringLiteral("off")}, options).code, 0);
        QVERIFY(!QFile::exists(path));
    }

    void autostart_cannotWrite_failsAndSaysWhere_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QStringList>("failing");
        // With no folder there is no entry either, so "off" has nothing to do.
        QTest::newRow("a file where the folder goes") << "autostart" << QStringList{QStringLiteral("on")};
        QTest::newRow("a folder where the entry goes")
            << "autostart/vant-today.desktop" << QStringList{QStringLiteral("on"), QStringLiteral("off")};
    }

    void autostart_cannotWrite_failsAndSaysWhere() {
        QFETCH(QString, blocker);
        QFETCH(QStringList, failing);
        QTemporaryDir config;
        EnvironmentGuard guard("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QString blocked = config.filePath(blocker);
        if (blocker.endsWith(u".desktop")) {
            QVERIFY(QDir().mkpath(blocked + QStringLiteral("/dentro")));
        } else {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        InProcessOptions options = onFixedDay();
        for (const QString& state : failing) {
            const ToolRun run = runInProcess({QStringLiteral("autostart"), state}, options);
            QCOMPARE(run.code, 1);
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
            QVERIFY2(run.err.startsWith(u"vant-db: impossibile "), qPrintable(run.err));
            QVERIFY2(run.err.contains(config.path() + QStringLiteral("/autostart")), qPrintable(run.err));
            QVERIFY(QFileInfo::exists(blocked));
        }
    }

    void autostart_unknownToolPath_writesNothing() {
        QTemporaryDir config;
        EnvironmentGuard guard("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        InProcessOptions options = onFixedDay();
        options.toolPath.clear();
        const ToolRun run = runInProcess({QStringLiteral("autostart"), QStringLiteral("on")}, options);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(u"vant-db: percorso del programma sconosciuto"), qPrintable(run.err));
        QVERIFY(QDir(config.path()).isEmpty());
    }

    void autostart_badArguments_areUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown state") << QStringList{QStringLiteral("sì")};
        QTest::newRow("capitals") << QStringList{QStringLiteral("ON")};
        QTest::newRow("both") << QStringList{QStringLiteral("on"), QStringLiteral("off")};
        QTest::newRow("on with more") << QStringList{QStringLiteral("on"), QStringLiteral("--notify")};
    }

    void autostart_badArguments_areUsageErrors() {
        QFETCH(QStringList, arguments);
        QTemporaryDir config;
        EnvironmentGuard guard("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        InProcessOptions options = onFixedDay();
        const ToolRun run = runInProcess(QStringList{QStringLiteral("autostart")} + arguments, options);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(u"Uso: vant-db autostart on|off"), qPrintable(run.err));
        QVERIFY(QDir(config.path()).isEmpty());
    }

    void binary_autostart_runsTheToolItself() {
        QTemporaryDir config;
        QProcessEnvironment environment = toolEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const ToolRun run = runBinary({QStringLiteral("autostart"), QStringLiteral("on")}, environment);
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 0);
        const QByteArray entry = fileBytes(config.path() + QStringLiteral("/autostart/vant-today.desktop"));
        const QString tool = QFileInfo(toolBinaryPath).canonicalFilePath();
        QVERIFY2(entry.contains("\nExec=" + QFile::encodeName(execArgument(tool)) + " today --notify\n"),
                 entry.constData());
    }
};

QTEST_GUILESS_MAIN(TestVantDbToday)
#include "test_vant_db_today.moc"
