// The main window when its book is shared, fails under it, cannot be written, or holds due dates
// that another program wrote: one window per book, saves and deletes only of the event as loaded,
// failures that pass keeping what the user typed, any other failure at an action's edge shown
// and then ending the program, read-only books read and left alone, and due dates of any year
// listed, sorted and opened by their date.
#include "core/day_number.h"
#include "core/error.h"
#include "core/typed_input.h"
#include "store/book_lock.h"
#include "support/files.h"
#include "support/folder_sync_failure.h"
#include "support/lock_holder_process.h"
#include "support/other_program.h"
#include "support/process_limits.h"
#include "support/window_fixture.h"
#include "ui/due_date_nodes.h"
#include "ui/image_list.h"
#include "ui/index_tree.h"
#include "ui/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <grp.h>
#include <set>
#include <sqlcipher/sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vant;
using namespace vant::test;

namespace {

const QDate today(2003, 6, 10);
const QString changedElsewhere = QStringLiteral("L'evento è stato modificato o eliminato da un altro programma. / "
                                                "Vant - Aggiorna Lista Eventi");
const QString readOnlyBoxTip = QStringLiteral("Il database è di sola lettura: gli eventi non si possono modificare.");
const QString readOnlyNotice =
    QStringLiteral("Il database è di sola lettura: si possono consultare le liste, ma non salvare né eliminare "
                   "eventi, e gli eventi periodici non sono stati spostati in avanti. / Vant - Gestione Scadenze");

// What the window shows the user at one moment, to be compared after a failure.
struct WindowState {
    QString due;
    QString repeat;
    QString text;
    QString title;
    QString node;
    QStringList rows;
    bool saveEnabled = false;
    bool saveDefault = false;
    bool deleteEnabled = false;
    bool printEnabled = false;
    bool printDefault = false;

    static WindowState of(const WindowFixture& f) {
        return {f.dueDateBox()->text(),
                f.repeatBox()->text(),
                f.textBox()->text(),
                f.title()->text(),
                f.selectedNode(),
                f.eventTexts(),
                f.button(Salva)->isEnabled(),
                f.button(Salva)->isDefault(),
                f.button(Elimina)->isEnabled(),
                f.button(Stampa)->isEnabled(),
                f.button(Stampa)->isDefault()};
    }
    friend bool operator==(const WindowState&, const WindowState&) = default;
};

char* toString(const WindowState& state) {
    return QTest::toString(QStringList{state.due, state.repeat, state.text, state.title, state.node,
                                       state.rows.join(u'|'), QString::number(state.saveEnabled),
                                       QString::number(state.saveDefault), QString::number(state.deleteEnabled),
                                       QString::number(state.printEnabled), QString::number(state.printDefault)}
                               .join(QStringLiteral(", ")));
}

// Overwrites the file under an open store, as a disk fault or another program would.
void corrupt(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    file.write(QByteArray(int(file.size()), '\x5a'));
}

int rowOf(const WindowFixture& f, const QString& text) {
    return static_cast<int>(f.rowTexts(3).indexOf(text));
}

} // namespace

class TestReliability : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void secondStart_isRefusedAndLeavesTheBookAlone_data();
    void secondStart_isRefusedAndLeavesTheBookAlone();
    void window_holdsItsBookUntilItEnds_data();
    void window_holdsItsBookUntilItEnds();

    void changedElsewhere_saveAndDeleteWriteNothing_data();
    void changedElsewhere_saveAndDeleteWriteNothing();
    void indexDates_followTheBookAfterEveryChange_data();
    void indexDates_followTheBookAfterEveryChange();

    void passingFailure_keepsTheWindowAsTyped_data();
    void passingFailure_keepsTheWindowAsTyped();
    void unconfirmedChange_isShownAsDone_data();
    void unconfirmedChange_isShownAsDone();
    void passingFailure_listThatCannotBeReadLeavesTheWindow_data();
    void passingFailure_listThatCannotBeReadLeavesTheWindow();
    void failedReadOnAnotherThread_isLetGoWhenItsOwnerGoes();
    void fatalFailure_stillEndsTheProgram();
    void failureAtAnActionsEdge_isShownThenEndsTheProgram_data();
    void failureAtAnActionsEdge_isShownThenEndsTheProgram();

    void readOnlyBook_isReadAndLeftAlone_data();
    void readOnlyBook_isReadAndLeftAlone();

    void farDueDate_listsAndOpensItsDate_data();
    void farDueDate_listsAndOpensItsDate();
    void farDueDates_sortAmongTheOthers();

private:
    // Whether the kernel refuses this process a write that file modes forbid: not so for root,
    // which the tests leave for an ordinary user's ID when they start as root.
    bool modesApply_ = true;
    bool requireModes() {
        if (!modesApply_)
            QTest::qSkip("Running as root without leave to change user: file modes do not apply.", __FILE__, __LINE__);
        return modesApply_;
    }
};

void TestReliability::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    modesApply_ = letFileModesApply();
}

// --- one window per book

void TestReliability::secondStart_isRefusedAndLeavesTheBookAlone_data() {
    QTest::addColumn<QString>("holder");
    QTest::newRow("a lock of this process") << "lock";
    QTest::newRow("another process") << "process";
    QTest::newRow("a window of this process on the book") << "window";
}

void TestReliability::secondStart_isRefusedAndLeavesTheBookAlone() {
    QFETCH(QString, holder);
    WindowFixture f(today);
    f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
    std::unique_ptr<BookLock> lock;
    std::unique_ptr<LockHolderProcess> process;
    qint64 holderId = ::getpid();
    if (holder == u"lock") {
        lock = std::make_unique<BookLock>(f.db.path());
        QCOMPARE(lock->tryLock(), BookLock::Outcome::Locked);
    } else if (holder == u"process") {
        process = std::make_unique<LockHolderProcess>(f.db.path());
        QVERIFY(process->locked());
        holderId = process->pid();
    } else {
        f.start();
    }
    const QByteArray bytes = f.db.bytes();
    const std::vector<StoredEvent> events = f.db.events();

    EventStore store;
    FixedClock clock(today);
    RecordingMessageBoxes messages;
    CapturingPrinter printer;
    bool windowSeenAtMessage = false;
    messages.onShow = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && (!f.started() || widget != &f.window()))
                windowSeenAtMessage = true;
    };
    const std::unique_ptr<MainWindow> second =
        startProgram(store, {f.db.path(), TestBook::password}, clock, messages, printer);

    QVERIFY(!second);
    QVERIFY(!store.isOpen());
    QVERIFY(!windowSeenAtMessage);
    // The book is still the holder's, whose own words the refusal is.
    BookLock probe(f.db.path());
    QCOMPARE(probe.tryLock(), BookLock::Outcome::HeldElsewhere);
    QCOMPARE(probe.holder()->processId, holderId);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].title, errorBoxTitle);
    QCOMPARE(messages.shown[0].text, QStringLiteral("Errore 3045:\n\n") + probe.refusal().description());
    QVERIFY2(messages.shown[0].text.contains(QStringLiteral("già aperto in un altro programma")),
             qPrintable(messages.shown[0].text));
    QVERIFY2(messages.shown[0].text.contains(QStringLiteral("processo %1").arg(holderId)),
             qPrintable(messages.shown[0].text));
    QCOMPARE(f.db.bytes(), bytes);
    QCOMPARE(f.db.events(), events);
    if (holder != u"window") {
        // Not even today's list moved the weekly event.
        QCOMPARE(f.db.event(1)->scadenza, QDate(2003, 6, 3));
    } else {
        // The first window goes on as before.
        QVERIFY(f.window().isVisible());
        QVERIFY(f.messages.shown.isEmpty());
        f.clickNode(editingNode);
        f.fill(QStringLiteral("01/07/2003"), QStringLiteral("0"), QStringLiteral("Luglio"));
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});
        QCOMPARE(f.db.events().size(), std::size_t(2));
    }
}

void TestReliability::window_holdsItsBookUntilItEnds_data() {
    QTest::addColumn<bool>("byEsci");
    QTest::newRow("Esci") << true;
    QTest::newRow("the window destroyed") << false;
}

void TestReliability::window_holdsItsBookUntilItEnds() {
    QFETCH(bool, byEsci);
    TestBook db;
    EventStore store;
    FixedClock clock(today);
    RecordingMessageBoxes messages;
    CapturingPrinter printer;
    std::unique_ptr<MainWindow> window = startProgram(store, {db.path(), TestBook::password}, clock, messages, printer);
    QVERIFY2(window, qPrintable(messages.shown.value(0).text));
    {
        BookLock probe(db.path());
        QCOMPARE(probe.tryLock(), BookLock::Outcome::HeldElsewhere);
    }
    // A window closed by its frame still has the book until the program ends.
    QVERIFY(window->close());
    {
        BookLock probe(db.path());
        QCOMPARE(probe.tryLock(), BookLock::Outcome::HeldElsewhere);
    }
    if (byEsci) {
        window->show();
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pulsanti_3")), Qt::LeftButton);
        QVERIFY(!store.isOpen());
    } else {
        window.reset();
    }
    BookLock probe(db.path());
    QCOMPARE(probe.tryLock(), BookLock::Outcome::Locked);
    probe.unlock();
    QVERIFY(!QFile::exists(db.path() + QStringLiteral(".lock")));
    QVERIFY(messages.shown.isEmpty());
}

// --- saves and deletes of the event as loaded

void TestReliability::changedElsewhere_saveAndDeleteWriteNothing_data() {
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<bool>("deletes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("nodes");

    struct Change {
        const char* name;
        QByteArray statement;
        QStringList rows;
        QStringList nodes;
    };
    // 37879 is 15/09/2003.
    const Change changes[] = {
        {"due date moved",
         "UPDATE dati SET scadenza = 37879 WHERE ID = :id",
         {"Assicurazione", "Bollo auto"},
         {"15/09/2003", "01/08/2003"}},
        {"text changed",
         "UPDATE dati SET info = 'Bollo moto' WHERE ID = :id",
         {"Bollo moto", "Assicurazione"},
         {"01/08/2003", "01/07/2003"}},
        {"interval changed",
         "UPDATE dati SET rip = 30 WHERE ID = :id",
         {"Bollo auto", "Assicurazione"},
         {"01/08/2003", "01/07/2003"}},
        {"deleted", "DELETE FROM dati WHERE ID = :id", {"Assicurazione"}, {"01/08/2003"}},
    };
    for (const Change& change : changes) {
        QTest::addRow("Salva, %s", change.name) << change.statement << false << change.rows << change.nodes;
        QTest::addRow("Elimina, %s", change.name) << change.statement << true << change.rows << change.nodes;
    }
}

void TestReliability::changedElsewhere_saveAndDeleteWriteNothing() {
    QFETCH(QByteArray, statement);
    QFETCH(bool, deletes);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, nodes);
    WindowFixture f(today);
    const qint64 id = f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
    f.db.add(QDate(2003, 8, 1), 0, QStringLiteral("Assicurazione"));
    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    f.openList(editingNode);
    f.clickRow(0);
    QCOMPARE(f.textBox()->text(), QStringLiteral("Bollo auto"));

    OtherProgram(f.db).run(statement.constData(), id);
    const std::vector<StoredEvent> changed = f.db.events();
    if (deletes) {
        f.click(Elimina);
    } else {
        f.fill(QStringLiteral("20/07/2003"), QStringLiteral("7"), QStringLiteral("Bollo auto pagato"));
        f.click(Salva);
    }

    QCOMPARE(f.messageTexts(), QStringList{changedElsewhere});
    QCOMPARE(fatal.count(), 0);
    QCOMPARE(f.db.events(), changed);
    // The editing list again, as the book has it now, and the date nodes as the book has them.
    QCOMPARE(f.selectedNode(), editingNode);
    QCOMPARE(f.title()->text(), editingNode);
    QCOMPARE(f.rowTexts(3), rows);
    QCOMPARE(f.dateNodes(), nodes);
    QVERIFY(!f.node(byDateNode)->isExpanded());
    // What was typed, or the event as it was loaded, stays in the panel as a new event.
    const TypedEvent kept =
        deletes ? TypedEvent{"01/07/2003", "0", "Bollo auto"} : TypedEvent{"20/07/2003", "7", "Bollo auto pagato"};
    QCOMPARE(f.dueDateBox()->text(), kept.dueDate);
    QCOMPARE(f.repeatBox()->text(), kept.repeatDays);
    QCOMPARE(f.textBox()->text(), kept.text);
    QVERIFY(f.button(Salva)->isDefault());

    // A second save stores it beside the other program's version, under a new ID.
    f.click(Salva);
    QCOMPARE(f.messageTexts(), (QStringList{changedElsewhere, savedMessage}));
    const std::vector<StoredEvent> after = f.db.events();
    QCOMPARE(after.size(), changed.size() + 1);
    QCOMPARE(std::vector<StoredEvent>(after.begin(), after.end() - 1), changed);
    const StoredEvent& added = after.back();
    QVERIFY(added.id != id);
    QCOMPARE(screenDate(added.scadenza), kept.dueDate);
    QCOMPARE(QString::number(added.rip), kept.repeatDays);
    QCOMPARE(added.info, kept.text);
    QCOMPARE(f.rowTexts(3).size(), rows.size() + 1);
    QVERIFY(f.rowTexts(3).contains(kept.text));

    // Loaded again as it is now, the event can be changed.
    const int row = static_cast<int>(f.rowTexts(0).indexOf(QString::number(id)));
    if (row < 0)
        return;
    f.clickRow(row);
    f.fill(QStringLiteral("20/07/2003"), QStringLiteral("7"), QStringLiteral("Bollo auto pagato"));
    f.click(Salva);
    QCOMPARE(f.messageTexts(), (QStringList{changedElsewhere, savedMessage, savedMessage}));
    QCOMPARE(f.db.event(id)->info, QStringLiteral("Bollo auto pagato"));
    QCOMPARE(f.db.event(id)->scadenza, QDate(2003, 7, 20));
}

void TestReliability::indexDates_followTheBookAfterEveryChange_data() {
    QTest::addColumn<bool>("deletes");
    QTest::newRow("Salva") << false;
    QTest::newRow("Elimina") << true;
}

void TestReliability::indexDates_followTheBookAfterEveryChange() {
    QFETCH(bool, deletes);
    WindowFixture f(today);
    f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
    f.db.add(QDate(2003, 8, 1), 0, QStringLiteral("Assicurazione"));
    f.db.add(QDate(2003, 9, 5), 0, QStringLiteral("Tagliando"));
    f.start();
    f.openList(editingNode);
    QCOMPARE(f.dateNodes(), (QStringList{"05/09/2003", "01/08/2003", "01/07/2003"}));

    // Another program adds a date (37879 is 15/09/2003) and empties another.
    OtherProgram other(f.db);
    other.execute("INSERT INTO dati (scadenza, rip, info) VALUES (37879, 0, 'Altrove')");
    other.execute("DELETE FROM dati WHERE info = 'Tagliando'");
    if (deletes) {
        f.clickRow(0);
        QCOMPARE(f.textBox()->text(), QStringLiteral("Bollo auto"));
        f.click(Elimina);
        QCOMPARE(f.messageTexts(), QStringList{deletedMessage});
    } else {
        f.fill(QStringLiteral("20/07/2003"), QStringLiteral("0"), QStringLiteral("Nuovo"));
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    }
    // Unfolded while the dates are read again: the read leaves it so, and the selection too.
    f.node(byDateNode)->setExpanded(true);
    std::set<QDate, std::greater<>> dates;
    for (const StoredEvent& event : f.db.events())
        dates.insert(event.scadenza);
    QStringList stored;
    for (QDate date : dates)
        stored << screenDate(date);
    QCOMPARE(stored, deletes ? (QStringList{"15/09/2003", "01/08/2003"})
                             : (QStringList{"15/09/2003", "01/08/2003", "20/07/2003", "01/07/2003"}));
    QTRY_COMPARE(f.dateNodes(), stored);
    QVERIFY(f.node(byDateNode)->isExpanded());
    QCOMPARE(f.selectedNode(), editingNode);
    QCOMPARE(f.title()->text(), editingNode);

    // A date node opens its list, as the book has it.
    f.openList(QStringLiteral("15/09/2003"));
    QCOMPARE(f.rowTexts(1), QStringList{"Altrove"});
}

// --- failures that pass

void TestReliability::passingFailure_keepsTheWindowAsTyped_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");

    struct Cause {
        const char* name;
        int code;
        const char* words;
    };
    // A file made read-only while the program has it open is still written through the handle
    // it was opened with: only its folder stops a change, which makes its journal there.
    const Cause causes[] = {
        {"locked by another program", SQLITE_BUSY, "bloccato da un altro programma"},
        {"disk that fails to write", SQLITE_IOERR, "Errore del disco"},
        {"folder made read-only", SQLITE_CANTOPEN, "Impossibile creare il file di appoggio"},
    };
    for (const Cause& cause : causes)
        for (const char* action : {"add", "change", "delete"})
            QTest::addRow("%s, %s", cause.name, action)
                << QString::fromLatin1(cause.name) << QString::fromLatin1(action) << cause.code
                << QString::fromUtf8(cause.words);
}

void TestReliability::passingFailure_keepsTheWindowAsTyped() {
    QFETCH(QString, cause);
    QFETCH(QString, action);
    QFETCH(int, code);
    QFETCH(QString, words);
    if (cause.endsWith(u"read-only") && !requireModes())
        return;
    WindowFixture f(today);
    f.lockWait = std::chrono::milliseconds(50);
    const qint64 id = f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
    f.db.add(QDate(2003, 8, 1), 0, QStringLiteral("Assicurazione"));
    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    f.openList(editingNode);
    const ButtonNumber button = action == u"delete" ? Elimina : Salva;
    if (action != u"add")
        f.clickRow(0);
    if (action != u"delete")
        f.fill(QStringLiteral("1/9/03"), QStringLiteral(" 30"), QStringLiteral("Bollo auto pagato"));
    const WindowState typed = WindowState::of(f);
    const QByteArray bytes = f.db.bytes();
    const std::vector<StoredEvent> events = f.db.events();
    const QStringList files = entries(f.db.folder());

    std::optional<OtherProgram> other;
    std::optional<FileSizeLimit> limit;
    const auto restoreMode = qScopeGuard([&] { setMode(f.db.folder(), 0700); });
    if (cause == u"locked by another program") {
        other.emplace(f.db);
        other->execute("BEGIN EXCLUSIVE");
    } else if (cause == u"disk that fails to write") {
        // Not even the journal, which each change writes first, can be written past its first byte.
        limit.emplace(1);
    } else {
        QVERIFY(setMode(f.db.folder(), 0555));
    }
    f.click(button);
    // The cause goes away.
    if (other)
        other->execute("ROLLBACK");
    limit.reset();
    QVERIFY(setMode(f.db.folder(), 0700));

    QCOMPARE(f.messages.shown.size(), 1);
    const ShownMessage& shown = f.messages.shown[0];
    QCOMPARE(shown.title, errorBoxTitle);
    QVERIFY2(shown.text.startsWith(QStringLiteral("Errore ")), qPrintable(shown.text));
    const int number = shown.text.mid(7, shown.text.indexOf(u':') - 7).toInt();
    QCOMPARE(number & 0xff, code);
    QVERIFY2(shown.text.contains(QStringLiteral(":\n\n")) && shown.text.contains(words), qPrintable(shown.text));
    QCOMPARE(fatal.count(), 0);
    QVERIFY(w.isVisible());
    QCOMPARE(WindowState::of(f), typed);
    QCOMPARE(f.db.bytes(), bytes);
    QCOMPARE(f.db.events(), events);
    QCOMPARE(entries(f.db.folder()), files);

    // The same press now does what it was for: the panel still held the loaded event.
    f.click(button);
    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.messageTexts().at(1), action == u"delete" ? deletedMessage : savedMessage);
    QCOMPARE(fatal.count(), 0);
    const std::vector<StoredEvent> after = f.db.events();
    if (action == u"add") {
        QCOMPARE(after.size(), std::size_t(3));
        QCOMPARE(after[2], (StoredEvent{after[2].id, QDate(2003, 9, 1), 30, "Bollo auto pagato", std::nullopt}));
    } else if (action == u"change") {
        QCOMPARE(after.size(), std::size_t(2));
        QCOMPARE(f.db.event(id), (StoredEvent{id, QDate(2003, 9, 1), 30, "Bollo auto pagato", std::nullopt}));
    } else {
        QCOMPARE(after.size(), std::size_t(1));
        QVERIFY(!f.db.event(id));
    }
}

void TestReliability::unconfirmedChange_isShownAsDone_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("notice");
    QTest::newRow("add") << "add"
                         << "Evento salvato, ma il disco non ha confermato la scrittura.";
    QTest::newRow("change") << "change"
                            << "Evento salvato, ma il disco non ha confermato la scrittura.";
    QTest::newRow("delete") << "delete"
                            << "Evento eliminato, ma il disco non ha confermato la scrittura.";
}

// The folder sync after a commit fails: the change is in the book, so the window is left as after
// the change, and a second press cannot make it twice.
void TestReliability::unconfirmedChange_isShownAsDone() {
    QFETCH(QString, action);
    QFETCH(QString, notice);
    const ButtonNumber button = action == u"delete" ? Elimina : Salva;
    const auto prepare = [&action](WindowFixture& f) {
        f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
        f.db.add(QDate(2003, 8, 1), 0, QStringLiteral("Assicurazione"));
        f.start();
        f.openList(editingNode);
        if (action != u"add")
            f.clickRow(0);
        if (action != u"delete")
            f.fill(QStringLiteral("1/9/03"), QStringLiteral(" 30"), QStringLiteral("Bollo auto pagato"));
    };
    // Before either window: each one reads its dates on connections of its own meanwhile, which
    // the failing layer must outlive.
    FolderSyncFailure failure;
    // The same change on a disk that confirms it.
    WindowFixture done(today);
    prepare(done);
    done.click(button);

    WindowFixture f(today);
    prepare(f);
    QSignalSpy fatal(&f.window(), &MainWindow::fatalError);
    failure.arm();
    f.click(button);
    failure.disarm();
    QCOMPARE(failure.failures(), 1);
    QCOMPARE(f.messages.shown.size(), 1);
    const ShownMessage& shown = f.messages.shown[0];
    QCOMPARE(shown.title, done.messages.shown.at(0).title);
    QVERIFY2(shown.text.startsWith(notice + QStringLiteral("\n\nErrore %1:\n\n").arg(SQLITE_IOERR_DIR_FSYNC)),
             qPrintable(shown.text));
    QVERIFY(f.window().isVisible());
    QCOMPARE(WindowState::of(f), WindowState::of(done));
    QCOMPARE(f.db.events(), done.db.events());

    // The panel was cleared: pressing again stores nothing more.
    f.click(button);
    QCOMPARE(f.db.events(), done.db.events());
    QCOMPARE(fatal.count(), 0);
}

void TestReliability::passingFailure_listThatCannotBeReadLeavesTheWindow_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("editing, then today's list") << editingNode << todayNode;
    QTest::newRow("editing, then the stored list") << editingNode << storedNode;
    QTest::newRow("editing, then a date") << editingNode << "01/07/2003";
    QTest::newRow("editing, then the expired list") << editingNode << expiredNode;
    QTest::newRow("a date, then the editing list") << "01/07/2003" << editingNode;
    QTest::newRow("today's list, then a date") << todayNode << "01/07/2003";
    QTest::newRow("the expired list, sorted") << expiredNode << "sort";
}

void TestReliability::passingFailure_listThatCannotBeReadLeavesTheWindow() {
    QFETCH(QString, shown);
    QFETCH(QString, chosen);
    WindowFixture f(today);
    f.lockWait = std::chrono::milliseconds(50);
    f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
    f.db.add(QDate(2003, 5, 1), 0, QStringLiteral("Scaduto"));
    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    f.openList(shown);
    if (shown == editingNode)
        f.fill(QStringLiteral("1/9/03"), QStringLiteral("30"), QStringLiteral("Da non perdere"));
    // The dates unfold before the book is locked.
    f.node(byDateNode)->setExpanded(true);
    const WindowState before = WindowState::of(f);
    const QString arrow = f.headerArrow(1);

    OtherProgram other(f.db);
    other.execute("BEGIN EXCLUSIVE");
    if (chosen == u"sort")
        f.clickHeader(1);
    else
        f.clickNode(chosen);
    other.execute("ROLLBACK");

    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.shown[0].text.startsWith(QStringLiteral("Errore %1:\n\n").arg(SQLITE_BUSY)),
             qPrintable(f.messages.shown[0].text));
    QCOMPARE(fatal.count(), 0);
    // The list on the screen, its node and sort, and the panel as typed.
    QCOMPARE(WindowState::of(f), before);
    QCOMPARE(f.headerArrow(1), arrow);

    // Tried again, the list opens, or the typed event saves.
    if (chosen == u"sort") {
        f.clickHeader(1);
        QCOMPARE(f.headerArrow(1), QStringLiteral("up"));
    } else {
        f.clickNode(chosen);
        QCOMPARE(f.selectedNode(), chosen);
    }
    QCOMPARE(f.messages.shown.size(), 1);
    if (shown == editingNode) {
        f.clickNode(editingNode);
        f.fill(QStringLiteral("1/9/03"), QStringLiteral("30"), QStringLiteral("Da non perdere"));
        f.click(Salva);
        QCOMPARE(f.messageTexts().at(1), savedMessage);
        QCOMPARE(f.db.events().size(), std::size_t(3));
    }
    QCOMPARE(fatal.count(), 0);
}

// A read of the dates on another thread that fails (the book locked by another program beyond
// the wait) changes no node, and keeps its failure in its future, which waiting throws again: the
// nodes going away afterwards (the window closing) lets it go instead of ending the program.
void TestReliability::failedReadOnAnotherThread_isLetGoWhenItsOwnerGoes() {
    TestBook db;
    db.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
    EventStore store;
    store.open(db.path(), TestBook::password, {.lockWait = std::chrono::milliseconds(50)});
    IndexTree tree;
    const ImageList images = folderImages();
    tree.setImageList(&images);
    tree.rebuild();
    auto nodes = std::make_unique<DueDateNodes>(tree, store);
    nodes->load();
    const auto shows = [&tree](const char* date) {
        return !tree.findItems(QString::fromLatin1(date), Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    };
    QVERIFY(shows("01/07/2003"));

    db.add(QDate(2003, 8, 2), 0, QStringLiteral("Dentista"));
    OtherProgram other(db);
    other.execute("BEGIN EXCLUSIVE");
    nodes->reread();
    QVERIFY(QTest::qWaitFor([&] { return !nodes->isRereading(); }, 10000));
    QCoreApplication::processEvents();
    other.execute("ROLLBACK");
    QVERIFY(shows("01/07/2003"));
    QVERIFY(!shows("02/08/2003"));
    nodes.reset();

    // The book as it is, for nodes made again.
    DueDateNodes again(tree, store);
    again.load();
    QVERIFY(shows("02/08/2003"));
}

// --- failures that end the program

void TestReliability::fatalFailure_stillEndsTheProgram() {
    WindowFixture f(today);
    f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    qsizetype shownAtFatal = -1;
    connect(&w, &MainWindow::fatalError, this, [&] { shownAtFatal = f.messages.shown.size(); });
    f.openList(editingNode);
    f.fill(QStringLiteral("01/09/2003"), QStringLiteral("0"), QStringLiteral("Nuovo"));
    // The file goes from under the program: nothing the user does can bring it back.
    QVERIFY(QFile::remove(f.db.path()));
    f.click(Salva);
    QCOMPARE(fatal.count(), 1);
    QCOMPARE(shownAtFatal, 1);
    QVERIFY2(f.messages.shown[0].text.startsWith(QStringLiteral("Errore %1:\n\n").arg(SQLITE_READONLY_DBMOVED)),
             qPrintable(f.messages.shown[0].text));
    QCOMPARE(f.messages.shown[0].title, errorBoxTitle);
}

void TestReliability::failureAtAnActionsEdge_isShownThenEndsTheProgram_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("corruptFile");
    QTest::addColumn<int>("number");
    for (const char* action :
         {"open Aggiorna Lista Eventi", "open Lista Eventi Odierni", "open Lista Eventi Memorizzati", "open a date",
          "open Lista Eventi Scaduti", "sort the expired list", "Salva", "Elimina", "Stampa", "read a row"})
        QTest::addRow("%s, book closed", action) << QString::fromLatin1(action) << false << 21;
    for (const char* action : {"open Lista Eventi Memorizzati", "Salva", "read a row"})
        QTest::addRow("%s, file corrupted", action) << QString::fromLatin1(action) << true << 26;
}

void TestReliability::failureAtAnActionsEdge_isShownThenEndsTheProgram() {
    QFETCH(QString, action);
    QFETCH(bool, corruptFile);
    QFETCH(int, number);
    WindowFixture f;
    f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo"));
    f.start();

    // Whatever the action needs on the screen before the book fails under it.
    if (action == QLatin1String("sort the expired list")) {
        f.clickNode(expiredNode);
    } else if (action == QLatin1String("Salva")) {
        f.clickNode(editingNode);
        f.fill(QStringLiteral("01/01/2004"), QStringLiteral("0"), QStringLiteral("Nuovo"));
    } else if (action == QLatin1String("Elimina")) {
        f.clickNode(editingNode);
        f.clickRow(0);
        QCOMPARE(f.dueDateBox()->text(), QStringLiteral("05/03/2003"));
    } else if (action == QLatin1String("Stampa")) {
        f.clickNode(storedNode);
    } else if (action == QLatin1String("read a row")) {
        // Past the rows the list reads to show its first screen.
        std::vector<Event> more;
        for (int i = 0; i < 300; ++i)
            more.push_back(Event{0, QDate(2004, 1, 1), 0, QStringLiteral("e%1").arg(i), std::nullopt});
        f.store.addAll(more);
        f.clickNode(storedNode);
        QCoreApplication::processEvents();
    } else if (action == QLatin1String("open a date")) {
        f.clickNode(byDateNode);
    }
    QVERIFY(f.messages.shown.isEmpty());

    MainWindow& w = f.window();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    qsizetype shownAtFatal = -1;
    connect(&w, &MainWindow::fatalError, this, [&] { shownAtFatal = f.messages.shown.size(); });
    if (corruptFile)
        corrupt(f.db.path());
    else
        f.store.close();

    if (action.startsWith(QLatin1String("open "))) {
        f.clickNode(action == QLatin1String("open a date") ? QStringLiteral("05/03/2003") : action.mid(5));
    } else if (action == QLatin1String("sort the expired list")) {
        f.clickHeader(1);
    } else if (action == QLatin1String("Salva")) {
        f.click(Salva);
    } else if (action == QLatin1String("Elimina")) {
        f.click(Elimina);
    } else if (action == QLatin1String("Stampa")) {
        f.click(Stampa);
    } else if (action == QLatin1String("read a row")) {
        const QModelIndex last = f.list()->model()->index(300, 3);
        QVERIFY(last.isValid());
        // A row that cannot be read shows empty; the failure follows through the event loop.
        QCOMPARE(last.data().toString(), QString());
        QCoreApplication::processEvents();
    }

    QCOMPARE(f.messages.shown.size(), 1);
    const ShownMessage& shown = f.messages.shown.first();
    QCOMPARE(shown.title, errorBoxTitle);
    // The engine's own number (misuse of a closed connection, not a database) and its description.
    const QString head = QStringLiteral("Errore %1:\n\n").arg(number);
    QVERIFY2(shown.text.startsWith(head) && shown.text.size() > head.size(), qPrintable(shown.text));
    QVERIFY(!shown.text.contains(TestBook::password));
    QCOMPARE(fatal.count(), 1);
    // The message first, then the end.
    QCOMPARE(shownAtFatal, qsizetype(1));
}

// --- books that can only be read

void TestReliability::readOnlyBook_isReadAndLeftAlone_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::newRow("file 0444") << 0444 << 0700;
    // Where not even the lock file can be made.
    QTest::newRow("folder 0555") << 0600 << 0555;
}

void TestReliability::readOnlyBook_isReadAndLeftAlone() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    if (!requireModes())
        return;
    WindowFixture f(today);
    f.db.add(today, 0, QStringLiteral("Oggi"));
    const qint64 weekly = f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
    f.db.add(QDate(2004, 1, 15), 0, QStringLiteral("Futuro"));
    f.db.add(QDate(2003, 5, 1), 0, QStringLiteral("Scaduto"));
    f.db.add(QDate(2003, 4, 1), 20, QStringLiteral("Mensile"));
    const std::vector<StoredEvent> events = f.db.events();
    const QByteArray bytes = f.db.bytes();
    const QStringList files = entries(f.db.folder());
    const auto restore = qScopeGuard([&] { setMode(f.db.folder(), 0700); });
    QVERIFY(setMode(f.db.path(), fileMode));
    QVERIFY(setMode(f.db.folder(), folderMode));

    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    QVERIFY(f.store.isReadOnly());
    QCOMPARE(f.messageTexts(), QStringList{readOnlyNotice});
    QStringList listed = f.rowTexts(0);
    listed.sort();
    QCOMPARE(listed, (QStringList{"Oggi", "Settimanale"}));
    QCOMPARE(f.db.event(weekly)->scadenza, QDate(2003, 6, 3));

    // The editing list lists and loads, and nothing saves or deletes.
    f.openList(editingNode);
    QCOMPARE(f.rowTexts(3), (QStringList{"Mensile", "Scaduto", "Settimanale", "Oggi", "Futuro"}));
    f.clickRow(2);
    QCOMPARE(f.dueDateBox()->text(), QStringLiteral("03/06/2003"));
    QCOMPARE(f.textBox()->text(), QStringLiteral("Settimanale"));
    // The boxes take no typing that could not be kept, and say why.
    for (QLineEdit* box : {f.dueDateBox(), f.repeatBox(), f.textBox()}) {
        const QString before = box->text();
        QTest::keyClicks(box, QStringLiteral("12"));
        QCOMPARE(box->text(), before);
        QCOMPARE(box->toolTip(), readOnlyBoxTip);
    }
    for (ButtonNumber number : {Salva, Elimina}) {
        QVERIFY(!f.button(number)->isEnabled());
        QVERIFY(!f.button(number)->isDefault());
        f.click(number);
    }
    f.textBox()->setFocus();
    f.textBox()->setText(QStringLiteral("Cambiato"));
    for (const QKeySequence& keys : {QKeySequence(QStringLiteral("Ctrl+S")), QKeySequence(QStringLiteral("Ctrl+D"))})
        QTest::keySequence(f.textBox(), keys);
    QTest::keyClick(f.textBox(), Qt::Key_Return);
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.messageTexts(), QStringList{readOnlyNotice});
    QCOMPARE(f.db.events(), events);

    // Every other list.
    f.openList(storedNode);
    QCOMPARE(f.rowTexts(3), (QStringList{"Mensile", "Scaduto", "Settimanale", "Oggi", "Futuro"}));
    QVERIFY(!f.button(Salva)->isEnabled());
    f.clickHeader(1);
    QCOMPARE(f.rowTexts(3), (QStringList{"Futuro", "Oggi", "Settimanale", "Scaduto", "Mensile"}));
    f.click(Stampa);
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.dateNodes(), (QStringList{"15/01/2004", "10/06/2003", "03/06/2003", "01/05/2003", "01/04/2003"}));
    f.openList(QStringLiteral("03/06/2003"));
    QCOMPARE(f.title()->text(), dateTitle("03/06/2003"));
    QCOMPARE(f.rowTexts(1), QStringList{"Settimanale"});
    f.openList(expiredNode);
    // By next repetition, then by due date from the latest.
    QCOMPARE(f.rowTexts(3), (QStringList{"Mensile", "Scaduto"}));
    f.clickHeader(1);
    QCOMPARE(f.rowTexts(3), (QStringList{"Scaduto", "Mensile"}));
    f.openList(todayNode);
    listed = f.rowTexts(0);
    listed.sort();
    QCOMPARE(listed, (QStringList{"Oggi", "Settimanale"}));
    f.openList(editingNode);
    QVERIFY(!f.button(Salva)->isEnabled());
    QVERIFY(!f.button(Elimina)->isEnabled());

    QCOMPARE(f.messageTexts(), QStringList{readOnlyNotice});
    QCOMPARE(fatal.count(), 0);
    QVERIFY(w.isVisible());
    // Only a folder that can be written has the window's lock file.
    const QString lockName = QFileInfo(f.db.path()).fileName() + QStringLiteral(".lock");
    QCOMPARE(entries(f.db.folder()), folderMode == 0555 ? files : QStringList(files) << lockName);
    QVERIFY(setMode(f.db.folder(), 0700));
    QCOMPARE(f.db.bytes(), bytes);
    QCOMPARE(f.db.events(), events);
}

// --- due dates that another program wrote

void TestReliability::farDueDate_listsAndOpensItsDate_data() {
    QTest::addColumn<qint64>("day");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("expired");
    QTest::newRow("year -839") << qint64(-1000000) << "02/02/-0839" << true;
    QTest::newRow("year before the common era") << qint64(-693594) << "31/12/-0001" << true;
    QTest::newRow("year 50") << qint64(-675637) << "01/03/0050" << true;
    QTest::newRow("year 10000") << qint64(2958466) << "01/01/10000" << false;
    QTest::newRow("year 10113") << qint64(3000000) << "19/09/10113" << false;
}

void TestReliability::farDueDate_listsAndOpensItsDate() {
    QFETCH(qint64, day);
    QFETCH(QString, shown);
    QFETCH(bool, expired);
    WindowFixture f(today);
    const qint64 far = f.db.addDay(day, 0, QStringLiteral("Lontano"));
    f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Vicino"));
    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);

    QVERIFY(f.dateNodes().contains(shown));
    f.openList(shown);
    QCOMPARE(f.selectedNode(), shown);
    QCOMPARE(f.title()->text(), dateTitle(shown));
    QCOMPARE(f.rowTexts(1), QStringList{"Lontano"});
    f.click(Stampa);
    QCOMPARE(f.printer.jobs.size(), 1);
    QVERIFY2(f.printer.jobs[0].value(0).contains(shown), qPrintable(f.printer.jobs[0].join(u'\n')));

    f.openList(expiredNode);
    QCOMPARE(f.rowTexts(3), expired ? QStringList{"Lontano"} : QStringList{});
    if (expired) {
        QCOMPARE(f.rowTexts(1), QStringList{shown});
        f.clickHeader(1);
        QCOMPARE(f.rowTexts(1), QStringList{shown});
    }

    // Loaded into the panel, it shows its date; a save still asks for a date that can be stored.
    f.openList(editingNode);
    const int row = rowOf(f, QStringLiteral("Lontano"));
    QVERIFY(row >= 0);
    f.clickRow(row);
    QCOMPARE(f.dueDateBox()->text(), shown);
    f.click(Salva);
    QCOMPARE(f.messageTexts(), QStringList{badDateMessage});
    QCOMPARE(f.db.event(far)->scadenza, QDate(1899, 12, 30).addDays(day));
    QCOMPARE(f.dueDateBox()->text(), shown);
    f.dueDateBox()->setText(QStringLiteral("01/01/2004"));
    f.click(Salva);
    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.messageTexts().at(1), savedMessage);
    QCOMPARE(f.db.event(far)->scadenza, QDate(2004, 1, 1));
    QVERIFY(!f.dateNodes().contains(shown));
    QCOMPARE(fatal.count(), 0);
}

void TestReliability::farDueDates_sortAmongTheOthers() {
    WindowFixture f(today);
    f.db.addDay(3000000, 0, QStringLiteral("Remoto"));
    f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Vicino"));
    f.db.addDay(-1000000, 1, QStringLiteral("Antico"));
    f.db.addDay(2958466, 0, QStringLiteral("Anno 10000"));
    f.db.addDay(-675637, 0, QStringLiteral("Anno 50"));
    MainWindow& w = f.start();
    QSignalSpy fatal(&w, &MainWindow::fatalError);
    const QStringList ascending{"02/02/-0839", "01/03/0050", "01/07/2003", "01/01/10000", "19/09/10113"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    QCOMPARE(f.dateNodes(), descending);
    for (const QString& node : {storedNode, editingNode}) {
        f.openList(node);
        QCOMPARE(f.rowTexts(1), ascending);
        QCOMPARE(f.rowTexts(3), (QStringList{"Antico", "Anno 50", "Vicino", "Anno 10000", "Remoto"}));
        f.clickHeader(1);
        QCOMPARE(f.rowTexts(1), descending);
        f.clickHeader(1);
        QCOMPARE(f.rowTexts(1), ascending);
    }
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(fatal.count(), 0);
}

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
