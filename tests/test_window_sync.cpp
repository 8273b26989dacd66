// The window's own sync with a real calendar server: what the server brings shows in the open
// window as a save would show it, nothing typed is lost, failures are quiet, and quitting ends a
// sync at once.
#include "core/day_number.h"
#include "store/book_lock.h"
#include "store/sync_ledger.h"
#include "support/calendar_server.h"
#include "support/faulty_proxy.h"
#include "support/other_device.h"
#include "support/process_limits.h"
#include "support/tool_run.h"
#include "support/window_fixture.h"
#include "sync/sync_secret.h"
#include "ui/background_sync.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>

using namespace vant;
using namespace vant::test;

namespace {

const QDate today(2003, 6, 10);
const QString changedElsewhereNotice = QStringLiteral("L'evento è stato modificato o eliminato da un altro programma.");
// A sync can wait for a slow server's answers; what is waited for is an outcome, not a time.
constexpr int syncWait = 30000;

// A server's own event: all-day on day.
QByteArray phoneEvent(const QString& uid, const QString& summary, QDate day) {
    return OtherDevice::event(uid, summary, day);
}

// A Radicale started for one test, and another device on its calendar; the test ends when it does
// not start.
#define START_SERVER(server, phone)                                                                                    \
    CalendarServer server(CalendarServer::Kind::Radicale);                                                             \
    QVERIFY2(server.start(), qPrintable(server.log()));                                                                \
    OtherDevice phone(server.calendarUrl(), server.user(), server.password())

// A window on a fresh book that syncs with a calendar at calendarUrl, its password in the fake
// secret store.
class SyncedWindow {
public:
    SyncedWindow(const QUrl& calendarUrl, const QString& user, const QString& password) {
        const SyncAccountRecord account{
            calendarUrl.toString(), calendarUrl.toString(), user, QStringLiteral("calendar"), {}, false};
        SyncLedger ledger;
        ledger.open(f.db.path(), TestBook::password);
        ledger.setAccount(account);
        f.secrets.entries[syncSecretKey(account)] = password;
    }

    explicit SyncedWindow(const CalendarServer& server)
        : SyncedWindow(server.calendarUrl(), server.user(), server.password()) {}

    BackgroundSync* sync() { return f.window().findChild<BackgroundSync*>(QStringLiteral("sincronizzazione")); }
    QToolButton* indicator() { return control<QToolButton>(f.window(), QStringLiteral("statoSincronizzazione")); }
    // What the indicator's tooltip says of the sync.
    QString status() { return indicator()->toolTip(); }
    // Runs one sync now and waits for its outcome; false when none came.
    bool syncOnce() {
        BackgroundSync* background = sync();
        if (!background)
            return false;
        QSignalSpy done(background, &BackgroundSync::finished);
        if (!QTest::qWaitFor([background] { return !background->isSyncing(); }, syncWait))
            return false;
        background->syncNow();
        return done.wait(syncWait);
    }
    // Starts the window and waits for its first sync to end.
    void start() {
        f.start();
        QVERIFY2(QTest::qWaitFor([this] { return sync() && !status().isEmpty() && !sync()->isSyncing(); }, syncWait),
                 qPrintable(status()));
    }
    QStringList bookTexts() const {
        QStringList texts;
        for (const StoredEvent& event : f.db.events())
            texts << event.info;
        texts.sort();
        return texts;
    }

    WindowFixture f{today};
};

} // namespace

class TestWindowSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void indicator_tellsTheStandingAndSyncsOnF5();
    void bookWithoutServer_showsNoIndicator();
    void deleteUndone_keepsItsServerCopyOrGoesUpAgain_data();
    void deleteUndone_keepsItsServerCopyOrGoesUpAgain();
    void serverEvent_appearsInListAndIndexWithinOneSync();
    void serverEvent_inALargeBook_isListedOnceCounted_data();
    void serverEvent_inALargeBook_isListedOnceCounted();
    void loadedEventChangedOnServer_isRefusedOnceThenKeptBeside();
    void typingWhileASyncBringsChanges_losesNothing();
    void serverLost_leavesTheWindowWorkingAndSaysWhy_data();
    void serverLost_leavesTheWindowWorkingAndSaysWhy();
    void quittingMidSync_endsPromptlyAndLosesNothing();
    void passwordNotStored_isToldAndNothingSyncs();
    void readOnlyBook_isNotSynced();
    void conflict_isToldAtOnceAndBoxedOnceWithAnEmptyPanel();
    void massDelete_isAskedOnceWithAnEmptyPanel_data();
    void massDelete_isAskedOnceWithAnEmptyPanel();
    void syncDuringPrinting_refreshesTheListOnceTheJobEnds_data();
    void syncDuringPrinting_refreshesTheListOnceTheJobEnds();
    void toolSync_whileTheWindowIsOpen_leavesItToTheWindow();

private:
    bool modesApply_ = false;
    // Copies that nobody may run, made before the test drops to nobody: the build folder may be
    // closed to other users.
    std::unique_ptr<ProgramForAnyUser> program_;
    std::unique_ptr<ProgramForAnyUser> tool_;
};

void TestWindowSync::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    program_ = std::make_unique<ProgramForAnyUser>(QStringLiteral(VANT_BINARY_DIR "/vant"));
    tool_ = std::make_unique<ProgramForAnyUser>(toolBinaryPath);
    QVERIFY(!program_->path().isEmpty() && !tool_->path().isEmpty());
    modesApply_ = letFileModesApply();
}

// The indicator at the end of the button row: its few words as the sync goes, the details in its
// tooltip, and F5 or a click for a sync at once.
void TestWindowSync::indicator_tellsTheStandingAndSyncsOnF5() {
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(2);
    w.start();
    QToolButton* indicator = w.indicator();
    static const QRegularExpression synced(QStringLiteral("^Sincronizzato \\d\\d:\\d\\d$"));
    QVERIFY(indicator->isVisible());
    QVERIFY2(synced.match(indicator->text()).hasMatch(), qPrintable(indicator->text()));
    QCOMPARE(indicator->accessibleName(), indicator->text());
    // Its words whole, beside the icon.
    QVERIFY(indicator->width() >=
            indicator->fontMetrics().horizontalAdvance(indicator->text()) + indicator->iconSize().width());
    QVERIFY2(w.status().startsWith(u"Ultima sincronizzazione con il calendario: "), qPrintable(w.status()));
    // At the right end of the top row, clear of the buttons and of the title's words.
    QVERIFY(indicator->geometry().right() <= w.f.window().width());
    QCOMPARE(indicator->geometry().top(), w.f.title()->geometry().top());
    QVERIFY(indicator->geometry().left() >
            w.f.title()->geometry().left() + w.f.title()->fontMetrics().horizontalAdvance(w.f.title()->text()));

    // Each sync shows while it runs; the key and the click both start one at once.
    QStringList shownAtStart;
    QObject::connect(w.sync(), &BackgroundSync::syncStarted, indicator, [&] { shownAtStart << indicator->text(); });
    QSignalSpy done(w.sync(), &BackgroundSync::finished);
    w.f.list()->setFocus();
    QTest::keyClick(w.f.list(), Qt::Key_F5);
    QVERIFY(done.wait(syncWait));
    QTest::mouseClick(indicator, Qt::LeftButton);
    QVERIFY(done.wait(syncWait));
    QCOMPARE(shownAtStart, (QStringList{QStringLiteral("Sincronizzazione…"), QStringLiteral("Sincronizzazione…")}));
    QVERIFY2(synced.match(indicator->text()).hasMatch(), qPrintable(indicator->text()));

    // A failure says so in a few words, and why in the tooltip.
    server.stop();
    QTest::keyClick(w.f.list(), Qt::Key_F5);
    QVERIFY(done.wait(syncWait));
    QCOMPARE(indicator->text(), QStringLiteral("Non sincronizzato"));
    QVERIFY2(w.status().startsWith(u"Sincronizzazione non riuscita: server non raggiungibile"), qPrintable(w.status()));
    QVERIFY(w.f.messages.shown.isEmpty());
}

void TestWindowSync::bookWithoutServer_showsNoIndicator() {
    WindowFixture f(today);
    f.addDailyEvents(2);
    f.start();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
    auto* indicator = f.window().findChild<QToolButton*>(QStringLiteral("statoSincronizzazione"));
    QVERIFY(indicator);
    QTest::keyClick(f.list(), Qt::Key_F5);
    QVERIFY(!indicator->isVisible());
    QVERIFY(!f.window().findChild<BackgroundSync*>(QStringLiteral("sincronizzazione")));
    QVERIFY(f.messages.shown.isEmpty());
}

void TestWindowSync::deleteUndone_keepsItsServerCopyOrGoesUpAgain_data() {
    QTest::addColumn<bool>("syncBetween");
    QTest::newRow("undone before a sync: the server's copy stays as it was") << false;
    QTest::newRow("undone after the sync sent the delete: it goes up as new") << true;
}

void TestWindowSync::deleteUndone_keepsItsServerCopyOrGoesUpAgain() {
    QFETCH(bool, syncBetween);
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(2);
    w.start();
    const std::map<QString, QByteArray> synced = phone.list();
    QCOMPARE(int(synced.size()), 2);
    w.f.openList(editingNode);
    w.f.clickRow(0);
    w.f.click(Elimina);
    QVERIFY(!w.f.db.event(1));
    if (syncBetween) {
        QVERIFY(w.syncOnce());
        QCOMPARE(int(phone.list().size()), 1);
    }

    QTest::keyClick(w.f.dueDateBox(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.f.db.event(1)->info, QStringLiteral("Evento 0"));
    QVERIFY(w.syncOnce());

    QCOMPARE(w.bookTexts(), (QStringList{QStringLiteral("Evento 0"), QStringLiteral("Evento 1")}));
    const std::map<QString, QByteArray> after = phone.list();
    QCOMPARE(int(after.size()), 2);
    if (!syncBetween)
        // Relinked to its state: nothing went to the server, not even the same event again.
        QVERIFY(after == synced);
    QVERIFY2(w.status().startsWith(u"Ultima sincronizzazione"), qPrintable(w.status()));
    QCOMPARE(w.f.messageTexts(), QStringList{deletedMessage});
}

// What the phone adds shows in the editing list and the index, the list kept where it was.
void TestWindowSync::serverEvent_appearsInListAndIndexWithinOneSync() {
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(300);
    w.start();
    QVERIFY2(w.status().startsWith(u"Ultima sincronizzazione con il calendario: "), qPrintable(w.status()));
    // The first sync sent the book's events.
    QCOMPARE(int(phone.list().size()), 300);

    w.f.openList(editingNode);
    QTableView* list = w.f.list();
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int top = list->verticalScrollBar()->value();
    QVERIFY(top > 0);
    const int row = list->indexAt(QPoint(5, 5)).row() + 3;
    w.f.clickRow(row);
    const int scrolled = list->verticalScrollBar()->value();
    const QString loadedText = w.f.textBox()->text();
    QCOMPARE(loadedText, QStringLiteral("Evento %1").arg(row));
    // Widths the user gave and a sideways scroll, which the refresh keeps as well.
    QHeaderView* header = w.f.listHeader();
    header->resizeSection(2, 55);
    header->resizeSection(3, 900);
    QScrollBar* sideways = list->horizontalScrollBar();
    QTRY_VERIFY(sideways->maximum() > 100);
    sideways->setValue(100);
    QList<int> widths;
    for (int column = 0; column < header->count(); ++column)
        widths << header->sectionSize(column);

    const QDate early(2003, 12, 1);
    QVERIFY(!w.f.dateNodes().contains(screenDate(early)));
    QCOMPARE(phone
                 .put(phone.hrefOf(QStringLiteral("telefono.ics")),
                      phoneEvent(QStringLiteral("telefono@phone"), QStringLiteral("Dal telefono"), early))
                 .status,
             201);
    QVERIFY(w.syncOnce());

    QCOMPARE(w.f.eventTexts().value(0), QStringLiteral("Dal telefono"));
    QCOMPARE(w.f.eventTexts().size(), 301);
    QTRY_VERIFY_WITH_TIMEOUT(w.f.dateNodes().contains(screenDate(early)), syncWait);
    // Where the user left it: the scroll, the highlighted row, and the panel as loaded.
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(list->currentIndex().row(), row);
    QCOMPARE(w.f.textBox()->text(), loadedText);
    QList<int> widthsAfter;
    for (int column = 0; column < header->count(); ++column)
        widthsAfter << header->sectionSize(column);
    QCOMPARE(widthsAfter, widths);
    QCOMPARE(sideways->value(), 100);
    QCOMPARE(header->offset(), 100);
    QVERIFY(w.f.messages.shown.isEmpty());
}

void TestWindowSync::serverEvent_inALargeBook_isListedOnceCounted_data() {
    QTest::addColumn<QString>("node");
    QTest::newRow("editing") << editingNode;
    QTest::newRow("expired") << expiredNode;
}

// A large book's list shown again after a sync keeps its size until a count on another thread
// says otherwise: then what the phone added is listed with every row that was there.
void TestWindowSync::serverEvent_inALargeBook_isListedOnceCounted() {
    QFETCH(QString, node);
    START_SERVER(server, phone);
    SyncedWindow w(server);
    std::vector<Event> expired;
    for (int i = 0; i < 5; ++i)
        expired.push_back({i + 1, QDate(2002, 1, 1).addDays(i), 0, QStringLiteral("Scaduto %1").arg(i), {}});
    w.f.addBeforeStart(expired);
    w.f.store.setLargeBook(1);
    w.start();
    w.f.openList(node);
    QCOMPARE(w.f.eventTexts().size(), 5);

    QCOMPARE(phone
                 .put(phone.hrefOf(QStringLiteral("telefono.ics")),
                      phoneEvent(QStringLiteral("telefono@phone"), QStringLiteral("Dal telefono"), QDate(2001, 5, 1)))
                 .status,
             201);
    QVERIFY(w.syncOnce());
    QTRY_COMPARE_WITH_TIMEOUT(w.f.eventTexts().size(), 6, syncWait);
    QCOMPARE(w.f.eventTexts().first(), QStringLiteral("Dal telefono"));
    QCOMPARE(w.f.eventTexts().last(), QStringLiteral("Scaduto 4"));
    QVERIFY(w.f.messages.shown.isEmpty());
}

// The server changed the event in the panel: the first Salva writes nothing and tells so, the
// second keeps what was typed beside the server's version.
void TestWindowSync::loadedEventChangedOnServer_isRefusedOnceThenKeptBeside() {
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(1);
    w.start();
    const std::map<QString, QByteArray> listed = phone.list();
    QCOMPARE(int(listed.size()), 1);

    w.f.openList(editingNode);
    w.f.clickRow(0);
    QCOMPARE(w.f.textBox()->text(), QStringLiteral("Evento 0"));
    const QString uid = QUrl::fromPercentEncoding(listed.begin()->first.section(u'/', -1).chopped(4).toUtf8());
    QCOMPARE(phone.put(listed.begin()->first,
                       phoneEvent(uid, QStringLiteral("Cambiato sul telefono"), QDate(2004, 1, 1)),
                       listed.begin()->second)
                     .status /
                 100,
             2);
    QVERIFY(w.syncOnce());
    QCOMPARE(w.bookTexts(), QStringList{QStringLiteral("Cambiato sul telefono")});
    // The panel is the user's: the loaded event stays as loaded.
    QCOMPARE(w.f.textBox()->text(), QStringLiteral("Evento 0"));

    w.f.textBox()->setText(QStringLiteral("Scritto qui"));
    w.f.click(Salva);
    QCOMPARE(w.f.messages.shown.size(), 1);
    QCOMPARE(w.f.messages.shown.first().text, changedElsewhereNotice);
    QCOMPARE(w.bookTexts(), QStringList{QStringLiteral("Cambiato sul telefono")});
    QCOMPARE(w.f.textBox()->text(), QStringLiteral("Scritto qui"));

    w.f.click(Salva);
    QCOMPARE(w.bookTexts(), (QStringList{QStringLiteral("Cambiato sul telefono"), QStringLiteral("Scritto qui")}));
    // The save goes to the server a few seconds later.
    QTRY_COMPARE_WITH_TIMEOUT(int(phone.list().size()), 2, syncWait);
}

// Text typed into a blank panel stays while the list changes under it, and saves as typed.
void TestWindowSync::typingWhileASyncBringsChanges_losesNothing() {
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(5);
    w.start();
    w.f.openList(editingNode);
    w.f.repeatBox()->setText(QStringLiteral("0"));
    w.f.dueDateBox()->setFocus();
    QTest::keyClicks(w.f.dueDateBox(), QStringLiteral("3/3/2010"));
    w.f.textBox()->setFocus();
    QTest::keyClicks(w.f.textBox(), QStringLiteral("A meta"));
    QWidget* typingIn = QApplication::focusWidget();
    QCOMPARE(typingIn, w.f.textBox());

    for (int i = 0; i < 3; ++i)
        phone.put(phone.hrefOf(QStringLiteral("p%1.ics").arg(i)),
                  phoneEvent(QStringLiteral("p%1@phone").arg(i), QStringLiteral("Telefono %1").arg(i),
                             QDate(2003, 7, 1 + i)));
    QVERIFY(w.syncOnce());
    QCOMPARE(w.f.eventTexts().size(), 8);
    // Typing goes on where it was.
    QCOMPARE(QApplication::focusWidget(), typingIn);
    QTest::keyClicks(w.f.textBox(), QStringLiteral(" e fine"));
    QCOMPARE(w.f.dueDateBox()->text(), QStringLiteral("3/3/2010"));
    QCOMPARE(w.f.textBox()->text(), QStringLiteral("A meta e fine"));
    QVERIFY(w.f.messages.shown.isEmpty());

    w.f.click(Salva);
    QVERIFY2(w.bookTexts().contains(QStringLiteral("A meta e fine")), qPrintable(w.f.messageTexts().join(u'|')));
    QCOMPARE(w.bookTexts().size(), 9);
}

void TestWindowSync::serverLost_leavesTheWindowWorkingAndSaysWhy_data() {
    QTest::addColumn<bool>("cutMidAnswer");
    QTest::newRow("server stopped") << false;
    QTest::newRow("answer cut mid-sync") << true;
}

void TestWindowSync::serverLost_leavesTheWindowWorkingAndSaysWhy() {
    QFETCH(bool, cutMidAnswer);
    START_SERVER(server, phone);
    FaultyProxy proxy(server.rootUrl());
    SyncedWindow w(proxy.url(server.calendarUrl()), server.user(), server.password());
    w.f.addDailyEvents(2);
    w.start();
    QVERIFY2(w.status().startsWith(u"Ultima sincronizzazione"), qPrintable(w.status()));

    phone.put(phone.hrefOf(QStringLiteral("nuovo.ics")),
              phoneEvent(QStringLiteral("nuovo@phone"), QStringLiteral("Nuovo"), QDate(2003, 7, 1)));
    if (cutMidAnswer)
        // The listing passes; the answer with the new event breaks off halfway.
        proxy.spoilNext(FaultyProxy::Fault::CutBody, "REPORT", {}, true, 2);
    else
        server.stop();
    QVERIFY(w.syncOnce());
    static const QRegularExpression failed(
        QStringLiteral("^Sincronizzazione non riuscita: server non raggiungibile \\(\\d\\d:\\d\\d\\)\n"));
    QVERIFY2(failed.match(w.status()).hasMatch(), qPrintable(w.status()));
    QVERIFY2(w.status().contains(u"\nUltima sincronizzazione con il calendario: "), qPrintable(w.status()));
    QVERIFY(w.f.messages.shown.isEmpty());
    QCOMPARE(w.bookTexts(), (QStringList{QStringLiteral("Evento 0"), QStringLiteral("Evento 1")}));

    // The window goes on as before.
    w.f.openList(editingNode);
    w.f.fill(QStringLiteral("1/1/2005"), QStringLiteral("0"), QStringLiteral("Senza server"));
    w.f.click(Salva);
    QCOMPARE(w.f.messageTexts().value(0),
             QStringLiteral("Evento Correttamente Aggiornato. / Vant - Aggiorna Lista Eventi"));
    QVERIFY(w.f.eventTexts().contains(QStringLiteral("Senza server")));

    // Back again, the next sync carries on.
    if (cutMidAnswer)
        proxy.heal();
    else
        QVERIFY2(server.start(), qPrintable(server.log()));
    QVERIFY(w.syncOnce());
    QVERIFY2(w.status().startsWith(u"Ultima sincronizzazione"), qPrintable(w.status()));
    QVERIFY(w.f.eventTexts().contains(QStringLiteral("Nuovo")));
    QCOMPARE(int(phone.list().size()), 4);
}

// A server that takes the connection and never answers holds the sync open: Esci ends it, the
// book is let go, and every save is in it.
void TestWindowSync::quittingMidSync_endsPromptlyAndLosesNothing() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QUrl calendar(QStringLiteral("http://127.0.0.1:%1/alice/calendar/").arg(silent.serverPort()));
    SyncedWindow w(calendar, QStringLiteral("alice"), QStringLiteral("secret"));
    w.f.addDailyEvents(2);
    w.f.start();
    QTRY_VERIFY_WITH_TIMEOUT(w.sync() && w.sync()->isSyncing(), syncWait);
    w.f.openList(editingNode);
    w.f.fill(QStringLiteral("1/1/2005"), QStringLiteral("0"), QStringLiteral("Prima di uscire"));
    w.f.click(Salva);
    QVERIFY(w.sync()->isSyncing());

    w.f.click(Esci);
    QVERIFY(!w.f.window().isVisible());
    QVERIFY(!w.sync()->isSyncing());
    // The sync's thread has ended and its connection closed: another program may take the book.
    BookLock lock(w.f.db.path());
    QCOMPARE(lock.tryLock(), BookLock::Outcome::Locked);
    QCOMPARE(w.bookTexts(),
             (QStringList{QStringLiteral("Evento 0"), QStringLiteral("Evento 1"), QStringLiteral("Prima di uscire")}));
    QVERIFY(w.f.messages.shown.size() == 1);
}

void TestWindowSync::passwordNotStored_isToldAndNothingSyncs() {
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.secrets.entries.clear();
    w.f.addDailyEvents(2);
    w.f.start();
    QTRY_VERIFY_WITH_TIMEOUT(!w.status().isEmpty(), syncWait);
    QVERIFY2(w.status().contains(u"la password del server non si legge"), qPrintable(w.status()));
    QCOMPARE(w.indicator()->text(), QStringLiteral("Non sincronizzato"));
    QCOMPARE(w.f.secrets.readKeys.size(), 1);
    QVERIFY(w.f.messages.shown.isEmpty());
    QCOMPARE(int(phone.list().size()), 0);
}

void TestWindowSync::readOnlyBook_isNotSynced() {
    if (!modesApply_)
        QSKIP("Running as root without leave to change user: file modes do not apply.");
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(2);
    w.f.store.close();
    QVERIFY(::chmod(QFile::encodeName(w.f.db.path()).constData(), 0444) == 0);
    w.f.start();
    QVERIFY(w.f.store.isReadOnly());
    QTRY_VERIFY_WITH_TIMEOUT(!w.status().isEmpty(), syncWait);
    QCOMPARE(w.status(), QStringLiteral("Il database è di sola lettura: non si sincronizza con il calendario."));
    QCOMPARE(w.indicator()->text(), QStringLiteral("Non sincronizzato"));
    QVERIFY(!w.sync());
    QCOMPARE(int(phone.list().size()), 0);
}

// An event changed here and on the phone keeps both versions: the title says so at once, the box
// waits for an empty panel.
void TestWindowSync::conflict_isToldAtOnceAndBoxedOnceWithAnEmptyPanel() {
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(2);
    w.start();
    QString href;
    QByteArray etag;
    for (const auto& [listedHref, listedEtag] : phone.list()) {
        if (phone.get(listedHref).body.contains("SUMMARY:Evento 0")) {
            href = listedHref;
            etag = listedEtag;
        }
    }
    QVERIFY(!href.isEmpty());
    const QString uid = QUrl::fromPercentEncoding(href.section(u'/', -1).chopped(4).toUtf8());
    QCOMPARE(phone.put(href, phoneEvent(uid, QStringLiteral("Cambiato sul telefono"), QDate(2004, 1, 1)), etag).status /
                 100,
             2);
    // Changed here too before the next sync.
    w.f.openList(editingNode);
    w.f.clickRow(0);
    QCOMPARE(w.f.textBox()->text(), QStringLiteral("Evento 0"));
    w.f.textBox()->setText(QStringLiteral("Cambiato qui"));
    w.f.click(Salva);
    QCOMPARE(w.f.messageTexts(),
             QStringList{QStringLiteral("Evento Correttamente Aggiornato. / Vant - Aggiorna Lista Eventi")});
    w.f.messages.shown.clear();

    QVERIFY(w.syncOnce());
    QCOMPARE(w.bookTexts(), (QStringList{QStringLiteral("Cambiato qui"), QStringLiteral("Cambiato sul telefono"),
                                         QStringLiteral("Evento 1")}));
    QVERIFY2(w.status().contains(u"\nConflitti, tenute entrambe le versioni: «Cambiato qui»"), qPrintable(w.status()));
    QVERIFY2(w.f.messages.shown.isEmpty(), qPrintable(w.f.messageTexts().join(u'|')));

    // Neither over typed text nor over a loaded event.
    QTest::keyClicks(w.f.textBox(), QStringLiteral("In corso"));
    w.f.clickRow(1);
    QVERIFY(!w.f.textBox()->text().isEmpty());
    w.f.clickRow(0);
    QVERIFY2(w.f.messages.shown.isEmpty(), qPrintable(w.f.messageTexts().join(u'|')));
    // Another list blanks the panel; the step after it shows the box, once.
    w.f.clickNode(storedNode);
    QVERIFY2(w.f.messages.shown.isEmpty(), qPrintable(w.f.messageTexts().join(u'|')));
    w.f.clickHeader(1);
    QCOMPARE(w.f.messageTexts(),
             QStringList{QStringLiteral("Lo stesso evento è stato cambiato sia qui sia nel calendario sul server: sono "
                                        "state tenute entrambe le versioni di «Cambiato qui». / Vant - "
                                        "Sincronizzazione")});
    w.f.clickHeader(1);
    w.f.clickNode(todayNode);
    QCOMPARE(w.f.messages.shown.size(), 1);
}

void TestWindowSync::massDelete_isAskedOnceWithAnEmptyPanel_data() {
    QTest::addColumn<bool>("remove");
    QTest::newRow("Sì: the events go") << true;
    QTest::newRow("No: the events stay, not asked again") << false;
}

// The server lost most events: nothing is deleted until the user, with an empty panel, says Sì;
// after No the same refusal is not asked about again until a sync goes through.
void TestWindowSync::massDelete_isAskedOnceWithAnEmptyPanel() {
    QFETCH(bool, remove);
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(14);
    w.start();
    // Twelve of the fourteen go from the server, the two last in the list stay.
    std::map<QString, QByteArray> bodies;
    for (const auto& [href, etag] : phone.list()) {
        const OtherDevice::Answer answer = phone.get(href);
        QCOMPARE(answer.status, 200);
        if (answer.body.contains("SUMMARY:Evento 12") || answer.body.contains("SUMMARY:Evento 13"))
            continue;
        bodies[href] = answer.body;
        QCOMPARE(phone.remove(href, etag).status / 100, 2);
    }
    QCOMPARE(int(bodies.size()), 12);
    QVERIFY(w.syncOnce());
    QVERIFY2(w.status().startsWith(u"Sincronizzazione sospesa: il server non elenca più 12 eventi"),
             qPrintable(w.status()));
    QVERIFY(w.f.messages.shown.isEmpty());
    QCOMPARE(w.bookTexts().size(), 14);

    // Not over typed text.
    w.f.textBox()->setText(QStringLiteral("In corso"));
    w.f.clickHeader(0);
    QVERIFY(w.f.messages.shown.isEmpty());

    // The next step with an empty panel asks, once.
    w.f.textBox()->clear();
    w.f.messages.answer = remove;
    QSignalSpy done(w.sync(), &BackgroundSync::finished);
    w.f.clickHeader(0);
    const QString question =
        QStringLiteral("Il calendario sul server non ha più %1 eventi che Vant ha sincronizzato. Eliminarli anche "
                       "da Vant?");
    QCOMPARE(w.f.messageTexts(), QStringList{question.arg(12) + QStringLiteral(" / Vant - Sincronizzazione")});
    if (remove) {
        QVERIFY(done.wait(syncWait));
        QCOMPARE(w.bookTexts(), (QStringList{QStringLiteral("Evento 12"), QStringLiteral("Evento 13")}));
        w.f.clickNode(storedNode);
        QCOMPARE(w.f.eventTexts(), (QStringList{QStringLiteral("Evento 12"), QStringLiteral("Evento 13")}));
        QCOMPARE(w.f.messages.shown.size(), 1);
        return;
    }
    // No sync follows No: the events stay, and neither the next step nor the next refusal asks again.
    QVERIFY(!w.sync()->isSyncing());
    w.f.clickNode(storedNode);
    QCOMPARE(w.f.eventTexts().size(), 14);
    QVERIFY(w.syncOnce());
    QVERIFY2(w.status().startsWith(u"Sincronizzazione sospesa: il server non elenca più 12 eventi"),
             qPrintable(w.status()));
    w.f.clickHeader(1);
    w.f.clickNode(todayNode);
    QCOMPARE(w.f.messages.shown.size(), 1);
    QCOMPARE(w.bookTexts().size(), 14);

    // The events back on the server, a sync goes through; the next refusal is asked about again.
    for (const auto& [href, body] : bodies)
        QCOMPARE(phone.put(href, body).status / 100, 2);
    QVERIFY(w.syncOnce());
    QVERIFY2(w.status().startsWith(u"Ultima sincronizzazione con il calendario: "), qPrintable(w.status()));
    QCOMPARE(w.bookTexts().size(), 14);
    for (const auto& [href, etag] : phone.list())
        QCOMPARE(phone.remove(href, etag).status / 100, 2);
    QVERIFY(w.syncOnce());
    QVERIFY2(w.status().startsWith(u"Sincronizzazione sospesa: il server non elenca più 14 eventi"),
             qPrintable(w.status()));
    QCOMPARE(w.f.messages.shown.size(), 1);
    w.f.clickHeader(0);
    QCOMPARE(w.f.messages.shown.size(), 2);
    QCOMPARE(w.f.messages.shown.last().text, question.arg(14));
    QCOMPARE(w.bookTexts().size(), 14);
}

void TestWindowSync::syncDuringPrinting_refreshesTheListOnceTheJobEnds_data() {
    QTest::addColumn<bool>("latestFirst");
    QTest::newRow("by due date") << false;
    QTest::newRow("latest first") << true;
}

// A sync that brings an event while the list prints changes neither the job nor the list under
// it: the list shows the event once the job is done.
void TestWindowSync::syncDuringPrinting_refreshesTheListOnceTheJobEnds() {
    QFETCH(bool, latestFirst);
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(20);
    w.start();
    w.f.openList(storedNode);
    if (latestFirst)
        w.f.clickHeader(1);
    // Five lines a page: the job reads the list in many steps, the first page before the sync.
    w.f.printer.pageLength = 5;
    w.f.click(Stampa);
    QCOMPARE(w.f.printer.jobs.size(), 1);
    const QStringList before = w.f.printer.jobs.first();
    QCOMPARE(before.size(), 23);
    const QStringList shownBefore = w.f.eventTexts();
    // The heading, an empty line and the header, then the rows as the list shows them.
    for (int row = 0; row < shownBefore.size(); ++row)
        QVERIFY2(before.at(3 + row).trimmed().endsWith(shownBefore.at(row)), qPrintable(before.at(3 + row)));

    // Due among the rows the job has yet to print.
    QCOMPARE(phone
                 .put(phone.hrefOf(QStringLiteral("telefono.ics")),
                      phoneEvent(QStringLiteral("telefono@phone"), QStringLiteral("Dal telefono"), QDate(2004, 1, 15)))
                 .status,
             201);
    bool synced = false;
    QStringList listedDuringJob;
    w.f.printer.onPage = [&](int pagesDone) {
        if (pagesDone != 1)
            return;
        // The window goes on handling events while the pages go out, as behind the progress dialog.
        synced = w.syncOnce();
        listedDuringJob = w.f.eventTexts();
    };
    w.f.click(Stampa);
    QVERIFY(synced);
    QVERIFY(w.bookTexts().contains(QStringLiteral("Dal telefono")));
    QCOMPARE(listedDuringJob, shownBefore);
    QCOMPARE(w.f.printer.jobs.size(), 2);
    QCOMPARE(w.f.printer.jobs.at(1), before);

    QTRY_VERIFY_WITH_TIMEOUT(w.f.eventTexts().contains(QStringLiteral("Dal telefono")), syncWait);
    QCOMPARE(w.f.eventTexts().size(), 21);
    // Beside "Evento 14", due the same day.
    QCOMPARE(w.f.eventTexts().value(latestFirst ? 5 : 15), QStringLiteral("Dal telefono"));
    QVERIFY2(w.f.messages.shown.isEmpty(), qPrintable(w.f.messageTexts().join(u'|')));
}

// The tool meets the program's lock: it says that the window syncs the book, and is no failure.
void TestWindowSync::toolSync_whileTheWindowIsOpen_leavesItToTheWindow() {
    START_SERVER(server, phone);
    SyncedWindow w(server);
    w.f.addDailyEvents(1);
    w.f.store.close();
    // The program beside the book, which it opens as its own.
    const QString program = w.f.db.folder() + QStringLiteral("/vant");
    QVERIFY(QFile::copy(program_->path(), program));
    QProcess window;
    QProcessEnvironment environment = toolEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VANT_SYNC_PASSWORD"), server.password());
    window.setProcessEnvironment(environment);
    window.start(program, {});
    const auto end = qScopeGuard([&] {
        window.kill();
        window.waitForFinished();
    });
    QVERIFY(window.waitForStarted());
    // Read, never taken: a lock taken to look would refuse the program, were it starting just then.
    const auto programHolds = [&] {
        const std::optional<BookLock::Holder> holder = BookLock(w.f.db.path()).holder();
        return holder && holder->application == u"vant";
    };
    QTRY_VERIFY_WITH_TIMEOUT(programHolds(), syncWait);

    const ToolRun run = runBinary({QStringLiteral("sync"), QStringLiteral("--db"), w.f.db.path()}, toolEnvironment(),
                                  {}, tool_->path());
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(run.out,
             QStringLiteral("Il programma Vant ha aperto questo database e lo sincronizza da sé con il calendario.\n"));
    QCOMPARE(run.err, QString());
    // The sync before today's list says the same, and the list follows as without it.
    const ToolRun plain = runBinary({QStringLiteral("today"), QStringLiteral("--db"), w.f.db.path()}, toolEnvironment(),
                                    {}, tool_->path());
    QVERIFY2(plain.code == 0, qPrintable(plain.err));
    const ToolRun today =
        runBinary({QStringLiteral("today"), QStringLiteral("--sync"), QStringLiteral("--db"), w.f.db.path()},
                  toolEnvironment(), {}, tool_->path());
    QVERIFY2(today.code == 0, qPrintable(today.err));
    QCOMPARE(today.err, QString());
    QCOMPARE(today.out, run.out + plain.out);

    // Another program's lock stays a refusal.
    window.kill();
    window.waitForFinished();
    BookLock other(w.f.db.path());
    QCOMPARE(other.tryLock(), BookLock::Outcome::Locked);
    const ToolRun refused = runBinary({QStringLiteral("sync"), QStringLiteral("--db"), w.f.db.path()},
                                      toolEnvironment(), {}, tool_->path());
    QVERIFY2(refused.code != 0, qPrintable(refused.out));
    QVERIFY2(refused.err.contains(u"è già aperto in un altro programma"), qPrintable(refused.err));
}

QTEST_MAIN(TestWindowSync)
#include "test_window_sync.moc"
