// The editing list: loading an event into the panel, the checks of a save, adding, changing and
// deleting events, and what the index and the list show afterwards.
#include "core/day_number.h"
#include "store/sync_ledger.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

using namespace vant;
using namespace vant::test;

namespace {

const QDate today(2003, 6, 10);

// Three stored events; in the editing list they come earliest first: past, soon, later.
struct Seed {
    qint64 past = 0;
    qint64 soon = 0;
    qint64 later = 0;
    qint64 byRow(int row) const { return row == 0 ? past : row == 1 ? soon : later; }
};

Seed seed(WindowFixture& f) {
    Seed ids;
    ids.past = f.db.add(QDate(2003, 6, 1), 0, QStringLiteral("Scaduto"));
    ids.soon = f.db.add(QDate(2003, 7, 1), 30, QStringLiteral("Affitto"));
    ids.later = f.db.add(QDate(2004, 3, 5), 7, QStringLiteral("Bollo auto"));
    return ids;
}

QString describe(const StoredEvent& e) {
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(e.id)
        .arg(e.scadenza.toString(Qt::ISODate))
        .arg(e.rip)
        .arg(e.info, e.davi ? e.davi->toString(Qt::ISODate) : QStringLiteral("-"));
}

// Every stored row but the one with the given ID, as comparable text.
QStringList rowsBut(const std::vector<StoredEvent>& events, qint64 skipped = -1) {
    QStringList rows;
    for (const StoredEvent& e : events)
        if (e.id != skipped)
            rows << describe(e);
    return rows;
}

// The list row that shows the event with this ID, or -1.
int listRowOf(const WindowFixture& f, qint64 id) {
    return static_cast<int>(f.rowTexts(0).indexOf(QString::number(id)));
}

QWidget* focused(WindowFixture& f) {
    return f.window().focusWidget();
}

// Moves the list's current row with the keys, as a user does, and presses the space bar on it.
void spaceOnRow(WindowFixture& f, int row) {
    QTableView* list = f.list();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), row);
    QTest::keyClick(list, Qt::Key_Space);
}

// The buttons as the editing list leaves them: "Salva" the default, "Elimina" on, "Stampa" off.
void verifyEditingButtons(WindowFixture& f) {
    QVERIFY(f.button(Salva)->isEnabled());
    QVERIFY(f.button(Salva)->isDefault());
    QVERIFY(f.button(Elimina)->isEnabled());
    QVERIFY(!f.button(Elimina)->isDefault());
    QVERIFY(!f.button(Stampa)->isEnabled());
    QVERIFY(!f.button(Stampa)->isDefault());
}

// What the window shows after a save or a delete: the editing list again, ready for a new event.
void verifyFreshEditingList(WindowFixture& f) {
    QCOMPARE(f.selectedNode(), editingNode);
    QCOMPARE(f.title()->text(), editingNode);
    QCOMPARE(f.dueDateBox()->text(), QString());
    QCOMPARE(f.repeatBox()->text(), QString());
    QCOMPARE(f.textBox()->text(), QString());
    verifyEditingButtons(f);
    QCOMPARE(focused(f), f.dueDateBox());
    QVERIFY(!f.node(byDateNode)->isExpanded());
}

} // namespace

class TestEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void editingList_showsEveryEventReadyForANewOne_data();
    void editingList_showsEveryEventReadyForANewOne();
    void rowLoad_fillsThePanelWithThatEvent_data();
    void rowLoad_fillsThePanelWithThatEvent();
    void rowLoad_outsideEditingChangesNothing_data();
    void rowLoad_outsideEditingChangesNothing();
    void save_refused_data();
    void save_refused();
    void save_accepted_data();
    void save_accepted();
    void save_byEnterInAnyBox_data();
    void save_byEnterInAnyBox();
    void save_typedFromTheKeyboard();
    void save_textStoredAsTyped_data();
    void save_textStoredAsTyped();
    void save_afterAnotherListAddsNew_data();
    void save_afterAnotherListAddsNew();
    void delete_withoutLoadedEventDoesNothing();
    void delete_loadedEvent_data();
    void delete_loadedEvent();
    void deleteThenUndo_bringsTheEventBack_data();
    void deleteThenUndo_bringsTheEventBack();
    void undo_lastsUntilTheNextSaveOrDelete_data();
    void undo_lastsUntilTheNextSaveOrDelete();
    void saveAndDelete_idleOutsideEditing_data();
    void saveAndDelete_idleOutsideEditing();
    void sortByDueDate_keepsTheLoadedEvent_data();
    void sortByDueDate_keepsTheLoadedEvent();
    void calendarRule_refusesDateAndIntervalKeepsText_data();
    void calendarRule_refusesDateAndIntervalKeepsText();
    void largeBook_rowFarDownIsTheEventSaved_data();
    void largeBook_rowFarDownIsTheEventSaved();
};

void TestEditing::editingList_showsEveryEventReadyForANewOne_data() {
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<bool>("sortedBefore");
    QTest::addColumn<QStringList>("dueDates");

    QTest::newRow("empty book") << false << false << QStringList{};
    QTest::newRow("three events, earliest first")
        << true << false << QStringList{"01/06/2003", "01/07/2003", "05/03/2004"};
    QTest::newRow("opened again after a descending sort")
        << true << true << QStringList{"01/06/2003", "01/07/2003", "05/03/2004"};
}

void TestEditing::editingList_showsEveryEventReadyForANewOne() {
    QFETCH(bool, seeded);
    QFETCH(bool, sortedBefore);
    QFETCH(QStringList, dueDates);

    WindowFixture f;
    Seed ids;
    if (seeded)
        ids = seed(f);
    f.startOn(editingNode);
    if (sortedBefore) {
        f.clickHeader(1);
        QCOMPARE(f.headerArrow(1), QStringLiteral("up"));
        f.textBox()->setFocus();
        f.clickNode(editingNode);
    }

    QCOMPARE(f.title()->text(), editingNode);
    QCOMPARE(f.headerTexts(), (QStringList{"", "Scadenza", "Rip.", "Evento"}));
    QCOMPARE(f.headerArrow(1), QStringLiteral("down"));
    QCOMPARE(f.rowTexts(1), dueDates);
    if (seeded) {
        QCOMPARE(f.rowTexts(0),
                 (QStringList{QString::number(ids.past), QString::number(ids.soon), QString::number(ids.later)}));
        QCOMPARE(f.rowTexts(2), (QStringList{"0", "30", "7"}));
        QCOMPARE(f.rowTexts(3), (QStringList{"Scaduto", "Affitto", "Bollo auto"}));
    }
    QCOMPARE(f.dueDateBox()->text(), QString());
    QCOMPARE(f.repeatBox()->text(), QString());
    QCOMPARE(f.textBox()->text(), QString());
    verifyEditingButtons(f);
    QCOMPARE(focused(f), f.dueDateBox());
    QVERIFY(f.messages.shown.isEmpty());
}

void TestEditing::rowLoad_fillsThePanelWithThatEvent_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("space");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("text");

    QTest::newRow("click first row") << 0 << false << "01/06/2003"
                                     << "0"
                                     << "Scaduto";
    QTest::newRow("click middle row") << 1 << false << "01/07/2003"
                                      << "30"
                                      << "Affitto";
    QTest::newRow("click last row") << 2 << false << "05/03/2004"
                                    << "7"
                                    << "Bollo auto";
    QTest::newRow("space on middle row") << 1 << true << "01/07/2003"
                                         << "30"
                                         << "Affitto";
    QTest::newRow("space on last row") << 2 << true << "05/03/2004"
                                       << "7"
                                       << "Bollo auto";
}

void TestEditing::rowLoad_fillsThePanelWithThatEvent() {
    QFETCH(int, row);
    QFETCH(bool, space);
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(QString, text);

    WindowFixture f;
    const Seed ids = seed(f);
    f.startOn(editingNode);
    // Another row loaded first: a second load replaces it.
    f.clickRow(row == 0 ? 2 : 0);
    f.list()->setFocus();
    QCOMPARE(focused(f), static_cast<QWidget*>(f.list()));

    if (space)
        spaceOnRow(f, row);
    else
        f.clickRow(row);

    QCOMPARE(f.dueDateBox()->text(), due);
    QCOMPARE(f.repeatBox()->text(), interval);
    QCOMPARE(f.textBox()->text(), text);
    QCOMPARE(focused(f), f.dueDateBox());
    verifyEditingButtons(f);
    QVERIFY(f.messages.shown.isEmpty());

    // A save now changes the event of that row and no other.
    const std::vector<StoredEvent> before = f.db.events();
    f.fill(QStringLiteral("01/01/2005"), interval, QStringLiteral("Caricato"));
    f.click(Salva);
    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    const std::optional<StoredEvent> saved = f.db.event(ids.byRow(row));
    QVERIFY(saved);
    QCOMPARE(saved->scadenza, QDate(2005, 1, 1));
    QCOMPARE(saved->info, QStringLiteral("Caricato"));
    QCOMPARE(rowsBut(f.db.events(), ids.byRow(row)), rowsBut(before, ids.byRow(row)));
}

void TestEditing::rowLoad_outsideEditingChangesNothing_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("space");

    QTest::newRow("click in today's list") << todayNode << false;
    QTest::newRow("space in today's list") << todayNode << true;
    QTest::newRow("click in the stored list") << storedNode << false;
    QTest::newRow("space in the stored list") << storedNode << true;
    QTest::newRow("click in a date's list") << "01/07/2003" << false;
    QTest::newRow("space in a date's list") << "01/07/2003" << true;
    QTest::newRow("click in the expired list") << expiredNode << false;
    QTest::newRow("space in the expired list") << expiredNode << true;
}

void TestEditing::rowLoad_outsideEditingChangesNothing() {
    QFETCH(QString, view);
    QFETCH(bool, space);

    WindowFixture f;
    seed(f);
    f.db.add(today, 0, QStringLiteral("Oggi"));
    f.start();
    f.openList(view);
    QCOMPARE(f.selectedNode(), view);
    QVERIFY(f.list()->model()->rowCount() > 0);
    f.fill(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));

    if (space)
        spaceOnRow(f, 0);
    else
        f.clickRow(0);

    QCOMPARE(f.dueDateBox()->text(), QStringLiteral("a"));
    QCOMPARE(f.repeatBox()->text(), QStringLiteral("b"));
    QCOMPARE(f.textBox()->text(), QStringLiteral("c"));
    QVERIFY(!f.button(Salva)->isEnabled());
    QVERIFY(!f.button(Elimina)->isEnabled());
    QVERIFY(f.messages.shown.isEmpty());
}

void TestEditing::save_refused_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("not a date") << "abc"
                                << "7" << false << badDateMessage << "txtscad";
    QTest::newRow("empty date") << ""
                                << "7" << false << badDateMessage << "txtscad";
    QTest::newRow("no such day") << "31/02/2004"
                                 << "7" << true << badDateMessage << "txtscad";
    QTest::newRow("today") << "10/06/2003"
                           << "7" << false << pastDateMessage << "txtscad";
    QTest::newRow("today with a time") << "10/06/2003 10:30"
                                       << "7" << true << pastDateMessage << "txtscad";
    QTest::newRow("yesterday") << "9/6/2003"
                               << "7" << true << pastDateMessage << "txtscad";
    QTest::newRow("without a year, earlier this year") << "5/3"
                                                       << "7" << false << pastDateMessage << "txtscad";
    QTest::newRow("decimal interval") << "11/06/2003"
                                      << "1,5" << true << badIntervalMessage << "txtrip";
    QTest::newRow("thousands interval") << "11/06/2003"
                                        << "1.000" << false << badIntervalMessage << "txtrip";
    QTest::newRow("letters interval") << "11/06/2003"
                                      << "abc" << false << badIntervalMessage << "txtrip";
    QTest::newRow("empty interval") << "11/06/2003"
                                    << "" << true << badIntervalMessage << "txtrip";
    QTest::newRow("negative interval") << "11/06/2003"
                                       << "-3" << true << badIntervalMessage << "txtrip";
    QTest::newRow("interval past the last storable day") << "11/06/2003"
                                                         << "99999999" << false << badIntervalMessage << "txtrip";
    QTest::newRow("bad date and bad interval") << "abc"
                                               << "abc" << false << badDateMessage << "txtscad";
    QTest::newRow("today and empty interval") << "10/06/2003"
                                              << "" << true << pastDateMessage << "txtscad";
}

void TestEditing::save_refused() {
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(bool, loaded);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    WindowFixture f;
    const Seed ids = seed(f);
    f.startOn(editingNode);
    if (loaded)
        f.clickRow(1);
    const QByteArray before = f.db.bytes();
    const std::vector<StoredEvent> eventsBefore = f.db.events();
    f.fill(due, interval, QStringLiteral("Nuovo"));
    f.textBox()->setFocus();

    f.click(Salva);

    QCOMPARE(f.messageTexts(), QStringList{message});
    QCOMPARE(focused(f)->objectName(), focus);
    QCOMPARE(f.db.bytes(), before);
    // The panel keeps what was typed, for the user to mend.
    QCOMPARE(f.dueDateBox()->text(), due);
    QCOMPARE(f.repeatBox()->text(), interval);
    QCOMPARE(f.textBox()->text(), QStringLiteral("Nuovo"));
    QCOMPARE(f.selectedNode(), editingNode);
    verifyEditingButtons(f);

    // Mended, the save still acts on what the panel held: the loaded event, or a new one.
    f.messages.shown.clear();
    f.fill(QStringLiteral("12/06/2003"), QStringLiteral("1"), QStringLiteral("Nuovo"));
    f.click(Salva);
    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    const std::vector<StoredEvent> after = f.db.events();
    if (loaded) {
        QCOMPARE(after.size(), eventsBefore.size());
        QCOMPARE(f.db.event(ids.soon)->info, QStringLiteral("Nuovo"));
        QCOMPARE(rowsBut(after, ids.soon), rowsBut(eventsBefore, ids.soon));
    } else {
        QCOMPARE(after.size(), eventsBefore.size() + 1);
        QCOMPARE(after.back().info, QStringLiteral("Nuovo"));
        QCOMPARE(rowsBut(after, after.back().id), rowsBut(eventsBefore));
    }
}

void TestEditing::save_accepted_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<QDate>("storedDue");
    QTest::addColumn<qint64>("storedInterval");
    QTest::addColumn<QStringList>("dates");

    // The seeded dates, latest first: 05/03/2004, 01/07/2003 (the loaded event's), 01/06/2003.
    QTest::newRow("insert tomorrow, a new date among the others")
        << "11/06/2003"
        << "7" << false << "11/06/2003" << QDate(2003, 6, 11) << qint64(7)
        << QStringList{"05/03/2004", "01/07/2003", "11/06/2003", "01/06/2003"};
    QTest::newRow("insert short date, signed interval, latest date")
        << "5/3/2005"
        << " +7 " << false << "05/03/2005" << QDate(2005, 3, 5) << qint64(7)
        << QStringList{"05/03/2005", "05/03/2004", "01/07/2003", "01/06/2003"};
    QTest::newRow("insert zero interval on a date already there")
        << "2004-03-05"
        << "0" << false << "05/03/2004" << QDate(2004, 3, 5) << qint64(0)
        << QStringList{"05/03/2004", "01/07/2003", "01/06/2003"};
    QTest::newRow("update with a month name, old date goes")
        << "5 marzo 2005"
        << "3" << true << "05/03/2005" << QDate(2005, 3, 5) << qint64(3)
        << QStringList{"05/03/2005", "05/03/2004", "01/06/2003"};
    QTest::newRow("update tomorrow, two-digit year") << "11.6.03"
                                                     << "1" << true << "11/06/2003" << QDate(2003, 6, 11) << qint64(1)
                                                     << QStringList{"05/03/2004", "11/06/2003", "01/06/2003"};
    // A date without a year is of today's, 2003.
    QTest::newRow("insert without a year") << "5/12"
                                           << "0" << false << "05/12/2003" << QDate(2003, 12, 5) << qint64(0)
                                           << QStringList{"05/03/2004", "05/12/2003", "01/07/2003", "01/06/2003"};
    QTest::newRow("update with a month name without a year")
        << "5 dicembre"
        << "2" << true << "05/12/2003" << QDate(2003, 12, 5) << qint64(2)
        << QStringList{"05/03/2004", "05/12/2003", "01/06/2003"};
    QTest::newRow("update onto another event's date")
        << "05/03/2004"
        << "30" << true << "05/03/2004" << QDate(2004, 3, 5) << qint64(30) << QStringList{"05/03/2004", "01/06/2003"};
    QTest::newRow("update keeping its date") << "01/07/2003"
                                             << "30" << true << "01/07/2003" << QDate(2003, 7, 1) << qint64(30)
                                             << QStringList{"05/03/2004", "01/07/2003", "01/06/2003"};
}

void TestEditing::save_accepted() {
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(bool, loaded);
    QFETCH(QString, rewritten);
    QFETCH(QDate, storedDue);
    QFETCH(qint64, storedInterval);
    QFETCH(QStringList, dates);

    WindowFixture f;
    const Seed ids = seed(f);
    f.startOn(editingNode);
    QCOMPARE(f.dateNodes(), (QStringList{"05/03/2004", "01/07/2003", "01/06/2003"}));
    // The dates unfolded before the change are folded after it.
    f.clickNode(byDateNode);
    QVERIFY(f.node(byDateNode)->isExpanded());
    f.clickNode(editingNode);
    if (loaded)
        f.clickRow(1);
    const std::vector<StoredEvent> before = f.db.events();
    f.fill(due, interval, QStringLiteral("Nuovo testo"));

    QString dueWhileShown;
    f.messages.onShow = [&] { dueWhileShown = f.dueDateBox()->text(); };
    f.click(Salva);

    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    QCOMPARE(dueWhileShown, rewritten);

    const std::vector<StoredEvent> after = f.db.events();
    qint64 id = ids.soon;
    if (loaded) {
        QCOMPARE(after.size(), before.size());
    } else {
        QCOMPARE(after.size(), before.size() + 1);
        id = after.back().id;
        QVERIFY(id > ids.later);
    }
    const std::optional<StoredEvent> saved = f.db.event(id);
    QVERIFY(saved);
    QCOMPARE(saved->scadenza, storedDue);
    QCOMPARE(saved->rip, storedInterval);
    QCOMPARE(saved->info, QStringLiteral("Nuovo testo"));
    QCOMPARE(rowsBut(after, id), rowsBut(before, id));

    QCOMPARE(f.dateNodes(), dates);
    const int row = listRowOf(f, id);
    QVERIFY(row >= 0);
    QCOMPARE(f.cell(row, 1), rewritten);
    QCOMPARE(f.cell(row, 2), QString::number(storedInterval));
    QCOMPARE(f.cell(row, 3), QStringLiteral("Nuovo testo"));
    QCOMPARE(f.list()->model()->rowCount(), int(after.size()));
    verifyFreshEditingList(f);
}

void TestEditing::save_byEnterInAnyBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");

    QTest::newRow("Return in txtscad") << "txtscad" << int(Qt::Key_Return);
    QTest::newRow("Return in txtrip") << "txtrip" << int(Qt::Key_Return);
    QTest::newRow("Return in txtinfo") << "txtinfo" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in txtinfo") << "txtinfo" << int(Qt::Key_Enter);
}

void TestEditing::save_byEnterInAnyBox() {
    QFETCH(QString, box);
    QFETCH(int, key);

    WindowFixture f;
    seed(f);
    f.startOn(editingNode);
    const std::size_t count = f.db.events().size();
    f.fill(QStringLiteral("01/01/2006"), QStringLiteral("5"), QStringLiteral("Da tastiera"));
    auto* target = f.window().findChild<QLineEdit*>(box);
    QVERIFY(target);
    target->setFocus();

    QTest::keyClick(target, Qt::Key(key));

    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    const std::vector<StoredEvent> after = f.db.events();
    QCOMPARE(after.size(), count + 1);
    QCOMPARE(after.back().scadenza, QDate(2006, 1, 1));
    QCOMPARE(after.back().rip, qint64(5));
    QCOMPARE(after.back().info, QStringLiteral("Da tastiera"));
    verifyFreshEditingList(f);
}

void TestEditing::save_typedFromTheKeyboard() {
    WindowFixture f;
    seed(f);
    f.startOn(editingNode);
    const std::size_t count = f.db.events().size();
    QCOMPARE(focused(f), f.dueDateBox());

    QTest::keyClicks(focused(f), QStringLiteral("06/06/2012"));
    QTest::keyClick(focused(f), Qt::Key_Tab);
    QCOMPARE(focused(f), f.repeatBox());
    QTest::keyClicks(focused(f), QStringLiteral("7"));
    QTest::keyClick(focused(f), Qt::Key_Tab);
    // The unit of the interval, left at days.
    QCOMPARE(focused(f)->accessibleName(), QStringLiteral("Unità di ripetizione"));
    QTest::keyClick(focused(f), Qt::Key_Tab);
    QCOMPARE(focused(f), f.textBox());
    QTest::keyClicks(focused(f), QStringLiteral("Rinnovo patente"));
    QTest::keyClick(focused(f), Qt::Key_Return);

    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    const std::vector<StoredEvent> after = f.db.events();
    QCOMPARE(after.size(), count + 1);
    QCOMPARE(after.back().scadenza, QDate(2012, 6, 6));
    QCOMPARE(after.back().rip, qint64(7));
    QCOMPARE(after.back().info, QStringLiteral("Rinnovo patente"));
    QCOMPARE(listRowOf(f, after.back().id), 3);
    QCOMPARE(f.dateNodes(), (QStringList{"06/06/2012", "05/03/2004", "01/07/2003", "01/06/2003"}));
    verifyFreshEditingList(f);
}

void TestEditing::save_textStoredAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("apostrophe") << QStringLiteral("Pagare l'affitto") << false;
    QTest::newRow("statement text, insert") << QStringLiteral("'); DELETE FROM dati; --") << false;
    QTest::newRow("statement text, update") << QStringLiteral("'); DELETE FROM dati; --") << true;
    QTest::newRow("newline") << QStringLiteral("prima riga\nseconda riga") << false;
    QTest::newRow("100000 characters") << QString(100000, QLatin1Char('x')) << true;
    QTest::newRow("emoji") << QStringLiteral("Compleanno \U0001F382 di Anna \U0001F469\u200D\U0001F467") << true;
    QTest::newRow("empty text") << QString() << false;
}

void TestEditing::save_textStoredAsTyped() {
    QFETCH(QString, text);
    QFETCH(bool, loaded);

    WindowFixture f;
    const Seed ids = seed(f);
    f.startOn(editingNode);
    if (loaded)
        f.clickRow(1);
    const std::vector<StoredEvent> before = f.db.events();
    f.fill(QStringLiteral("04/04/2010"), QStringLiteral("2"), text);

    f.click(Salva);

    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    const std::vector<StoredEvent> after = f.db.events();
    const qint64 id = loaded ? ids.soon : after.back().id;
    QCOMPARE(after.size(), before.size() + (loaded ? 0 : 1));
    const std::optional<StoredEvent> saved = f.db.event(id);
    QVERIFY(saved);
    QCOMPARE(saved->info, text);
    QCOMPARE(rowsBut(after, id), rowsBut(before, id));
    const int row = listRowOf(f, id);
    QVERIFY(row >= 0);
    QCOMPARE(f.cell(row, 3), text);
}

void TestEditing::save_afterAnotherListAddsNew_data() {
    QTest::addColumn<QString>("view");

    QTest::newRow("today's list") << todayNode;
    QTest::newRow("stored list") << storedNode;
    QTest::newRow("a date's list") << "01/07/2003";
    QTest::newRow("expired list") << expiredNode;
    QTest::newRow("editing list again") << editingNode;
}

void TestEditing::save_afterAnotherListAddsNew() {
    QFETCH(QString, view);

    WindowFixture f;
    seed(f);
    f.startOn(editingNode);
    f.clickRow(1);
    QCOMPARE(f.textBox()->text(), QStringLiteral("Affitto"));
    f.openList(view);
    f.clickNode(editingNode);
    QCOMPARE(f.dueDateBox()->text(), QString());
    QCOMPARE(f.textBox()->text(), QString());
    const std::vector<StoredEvent> before = f.db.events();

    f.fill(QStringLiteral("03/03/2009"), QStringLiteral("1"), QStringLiteral("Ancora nuovo"));
    f.click(Salva);

    const std::vector<StoredEvent> after = f.db.events();
    QCOMPARE(after.size(), before.size() + 1);
    QCOMPARE(after.back().info, QStringLiteral("Ancora nuovo"));
    QCOMPARE(rowsBut(after, after.back().id), rowsBut(before));
}

void TestEditing::delete_withoutLoadedEventDoesNothing() {
    WindowFixture f;
    seed(f);
    f.startOn(editingNode);
    f.fill(QStringLiteral("01/01/2006"), QStringLiteral("5"), QStringLiteral("Non caricato"));
    const QByteArray before = f.db.bytes();
    QVERIFY(f.button(Elimina)->isEnabled());

    f.click(Elimina);

    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.db.bytes(), before);
    QCOMPARE(f.textBox()->text(), QStringLiteral("Non caricato"));
    QCOMPARE(f.rowTexts(3), (QStringList{"Scaduto", "Affitto", "Bollo auto"}));
}

void TestEditing::delete_loadedEvent_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("trySaveFirst");
    QTest::addColumn<bool>("dateShared");
    QTest::addColumn<QStringList>("dates");

    QTest::newRow("future event, its date goes") << 2 << false << false << QStringList{"01/07/2003", "01/06/2003"};
    QTest::newRow("past event, save refused first") << 0 << true << false << QStringList{"05/03/2004", "01/07/2003"};
    QTest::newRow("date with another event stays")
        << 2 << false << true << QStringList{"05/03/2004", "01/07/2003", "01/06/2003"};
}

void TestEditing::delete_loadedEvent() {
    QFETCH(int, row);
    QFETCH(bool, trySaveFirst);
    QFETCH(bool, dateShared);
    QFETCH(QStringList, dates);

    WindowFixture f;
    const Seed ids = seed(f);
    if (dateShared)
        f.db.add(QDate(2004, 3, 5), 0, QStringLiteral("Stesso giorno"));
    const qint64 id = ids.byRow(row);
    f.startOn(editingNode);
    f.clickRow(row);
    if (trySaveFirst) {
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{pastDateMessage});
        f.messages.shown.clear();
    }
    const std::vector<StoredEvent> before = f.db.events();
    f.clickNode(byDateNode);
    f.clickNode(editingNode);
    f.clickRow(row);

    f.click(Elimina);

    QCOMPARE(f.messageTexts(), QStringList{deletedMessage});
    QVERIFY(!f.db.event(id));
    QCOMPARE(rowsBut(f.db.events()), rowsBut(before, id));
    QCOMPARE(f.dateNodes(), dates);
    QCOMPARE(listRowOf(f, id), -1);
    QCOMPARE(f.list()->model()->rowCount(), int(before.size()) - 1);
    verifyFreshEditingList(f);

    // The list is usable again: load another row and change it, then delete a third.
    f.messages.shown.clear();
    const qint64 updated = f.rowTexts(0).value(0).toLongLong();
    f.clickRow(0);
    f.fill(QStringLiteral("01/01/2007"), f.repeatBox()->text(), QStringLiteral("Cambiato"));
    f.click(Salva);
    QCOMPARE(f.db.event(updated)->info, QStringLiteral("Cambiato"));
    QCOMPARE(f.db.events().size(), before.size() - 1);

    const qint64 removed = f.rowTexts(0).value(0).toLongLong();
    QVERIFY(removed != updated);
    f.clickRow(0);
    f.click(Elimina);
    QVERIFY(!f.db.event(removed));
    QVERIFY(f.db.event(updated));
    QCOMPARE(f.messageTexts(), (QStringList{savedMessage, deletedMessage}));
}

void TestEditing::deleteThenUndo_bringsTheEventBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+Z, the focus where the delete left it") << QStringLiteral("panel");
    QTest::newRow("Ctrl+Z in the list") << QStringLiteral("list");
    QTest::newRow("the list's context menu, from the keyboard") << QStringLiteral("menu");
}

void TestEditing::deleteThenUndo_bringsTheEventBack() {
    QFETCH(QString, how);
    WindowFixture f;
    seed(f);
    // Its repetition falls today: the start-up moves it, so that it has a last move too.
    const qint64 weekly = f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
    f.startOn(editingNode);
    const StoredEvent before = *f.db.event(weekly);
    QCOMPARE(before.davi, std::optional<QDate>(today));
    const int rows = f.list()->model()->rowCount();
    f.clickRow(listRowOf(f, weekly));
    f.click(Elimina);
    QCOMPARE(f.messageTexts(), QStringList{deletedMessage});
    QVERIFY(!f.db.event(weekly));
    QCOMPARE(focused(f), f.dueDateBox());

    QStringList menuItems;
    if (how == u"panel") {
        QTest::keyClick(f.dueDateBox(), Qt::Key_Z, Qt::ControlModifier);
    } else if (how == u"list") {
        f.list()->setFocus();
        QTest::keyClick(f.list(), Qt::Key_Z, Qt::ControlModifier);
    } else {
        f.list()->setFocus();
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (const QAction* action : menu->actions())
                menuItems << action->text();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(f.list(), Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(menuItems, QStringList{QStringLiteral("Annulla eliminazione")});
    }

    // Back with its ID, dates and text, in the list and the index; nothing more was said.
    QTRY_COMPARE(f.list()->model()->rowCount(), rows);
    QCOMPARE(f.db.event(weekly), std::optional<StoredEvent>(before));
    QVERIFY(listRowOf(f, weekly) >= 0);
    QTRY_VERIFY(f.dateNodes().contains(screenDate(today)));
    QCOMPARE(f.messageTexts(), QStringList{deletedMessage});
    // Once: a second Ctrl+Z has nothing left to take back.
    const std::vector<StoredEvent> restored = f.db.events();
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.db.events(), restored);
    QCOMPARE(f.messageTexts(), QStringList{deletedMessage});
}

void TestEditing::undo_lastsUntilTheNextSaveOrDelete_data() {
    QTest::addColumn<bool>("thenDelete");
    QTest::newRow("a save after it") << false;
    QTest::newRow("another delete after it: that one comes back") << true;
}

void TestEditing::undo_lastsUntilTheNextSaveOrDelete() {
    QFETCH(bool, thenDelete);
    WindowFixture f;
    const Seed ids = seed(f);
    f.startOn(editingNode);
    f.clickRow(listRowOf(f, ids.later));
    f.click(Elimina);
    if (thenDelete) {
        f.clickRow(listRowOf(f, ids.soon));
        f.click(Elimina);
    } else {
        f.fill(QStringLiteral("01/01/2006"), QStringLiteral("0"), QStringLiteral("Nuovo"));
        f.click(Salva);
    }
    // A text box with typing of its own takes Ctrl+Z back for itself.
    QTest::keyClicks(f.textBox(), QStringLiteral("x"));
    QTest::keyClick(f.textBox(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.textBox()->text(), QString());
    QVERIFY(!f.db.event(ids.soon) || !thenDelete);
    QTest::keyClick(f.textBox(), Qt::Key_Z, Qt::ControlModifier);

    QVERIFY(!f.db.event(ids.later));
    QCOMPARE(bool(f.db.event(ids.soon)), true);
    QCOMPARE(f.db.events().size(), std::size_t(thenDelete ? 2 : 3));
}

void TestEditing::saveAndDelete_idleOutsideEditing_data() {
    QTest::addColumn<bool>("clearSelection");
    QTest::addColumn<bool>("typedFirst");

    QTest::newRow("date folder chosen") << false << false;
    QTest::newRow("no node selected") << true << false;
    // The group shows no list: the panel keeps what was typed before it.
    QTest::newRow("typed, then the date folder chosen") << false << true;
    QTest::newRow("typed, then no node selected") << true << true;
}

void TestEditing::saveAndDelete_idleOutsideEditing() {
    QFETCH(bool, clearSelection);
    QFETCH(bool, typedFirst);

    WindowFixture f;
    seed(f);
    f.startOn(editingNode);
    f.clickRow(1);
    const auto type = [&f] { f.fill(QStringLiteral("05/05/2011"), QStringLiteral("4"), QStringLiteral("Ignorato")); };
    if (typedFirst)
        type();
    if (clearSelection) {
        f.tree()->clearSelection();
        QCOMPARE(f.selectedNode(), QStringLiteral("<none>"));
    } else {
        f.clickNode(byDateNode);
        QCOMPARE(f.selectedNode(), byDateNode);
    }
    // The editing list is still on the screen, its buttons on, and the panel valid: only the
    // node decides that nothing happens.
    QCOMPARE(f.title()->text(), editingNode);
    QVERIFY(f.button(Salva)->isEnabled());
    QVERIFY(f.button(Elimina)->isEnabled());
    if (!typedFirst)
        type();
    const QByteArray before = f.db.bytes();

    f.clickRow(2);
    QCOMPARE(f.textBox()->text(), QStringLiteral("Ignorato"));
    f.click(Salva);
    f.click(Elimina);
    f.textBox()->setFocus();
    QTest::keyClick(f.textBox(), Qt::Key_Return);

    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.db.bytes(), before);
    QCOMPARE(f.dueDateBox()->text(), QStringLiteral("05/05/2011"));
    QCOMPARE(f.textBox()->text(), QStringLiteral("Ignorato"));
    QCOMPARE(f.title()->text(), editingNode);
}

void TestEditing::sortByDueDate_keepsTheLoadedEvent_data() {
    QTest::addColumn<bool>("save");

    QTest::newRow("save") << true;
    QTest::newRow("delete") << false;
}

void TestEditing::sortByDueDate_keepsTheLoadedEvent() {
    QFETCH(bool, save);

    WindowFixture f;
    const Seed ids = seed(f);
    f.startOn(editingNode);
    f.clickRow(0);
    QCOMPARE(f.textBox()->text(), QStringLiteral("Scaduto"));

    f.clickHeader(1);
    QCOMPARE(f.headerArrow(1), QStringLiteral("up"));
    QCOMPARE(f.rowTexts(0),
             (QStringList{QString::number(ids.later), QString::number(ids.soon), QString::number(ids.past)}));
    // The loaded event now stands on the last row, and row 0 holds another.
    QCOMPARE(f.textBox()->text(), QStringLiteral("Scaduto"));
    const std::vector<StoredEvent> before = f.db.events();

    if (save) {
        f.fill(QStringLiteral("02/02/2008"), QStringLiteral("3"), QStringLiteral("Spostato"));
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});
        const std::optional<StoredEvent> moved = f.db.event(ids.past);
        QVERIFY(moved);
        QCOMPARE(moved->scadenza, QDate(2008, 2, 2));
        QCOMPARE(moved->rip, qint64(3));
        QCOMPARE(moved->info, QStringLiteral("Spostato"));
        QCOMPARE(f.db.events().size(), before.size());
        QCOMPARE(f.dateNodes(), (QStringList{"02/02/2008", "05/03/2004", "01/07/2003"}));
    } else {
        f.click(Elimina);
        QCOMPARE(f.messageTexts(), QStringList{deletedMessage});
        QVERIFY(!f.db.event(ids.past));
        QCOMPARE(f.db.events().size(), before.size() - 1);
        QCOMPARE(f.dateNodes(), (QStringList{"05/03/2004", "01/07/2003"}));
    }
    QCOMPARE(rowsBut(f.db.events(), ids.past), rowsBut(before, ids.past));
    // The list comes back earliest first.
    QCOMPARE(f.headerArrow(1), QStringLiteral("down"));
    verifyFreshEditingList(f);
}

// A book of 3000 events, ID 1 to 3000, one a day from 1 January 2004, so that a list row far
// down is read from a page that the first screen never needed.
void TestEditing::largeBook_rowFarDownIsTheEventSaved_data() {
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("text");

    QTest::newRow("click the last row") << false << 2999 << false << false << qint64(3000) << "18/03/2012"
                                        << "3"
                                        << "Evento 3000";
    QTest::newRow("End and space on the last row") << false << -1 << true << false << qint64(3000) << "18/03/2012"
                                                   << "3"
                                                   << "Evento 3000";
    QTest::newRow("click a row deep in the list") << false << 2500 << false << false << qint64(2501) << "05/11/2010"
                                                  << "1"
                                                  << "Evento 2501";
    QTest::newRow("descending, click the last row") << true << 2999 << false << false << qint64(1) << "01/01/2004"
                                                    << "0"
                                                    << "Evento 1";
    QTest::newRow("descending, click a row deep in the list")
        << true << 2000 << false << false << qint64(1000) << "26/09/2006"
        << "5"
        << "Evento 1000";
    QTest::newRow("delete the last row") << false << 2999 << false << true << qint64(3000) << "18/03/2012"
                                         << "3"
                                         << "Evento 3000";
}

void TestEditing::largeBook_rowFarDownIsTheEventSaved() {
    QFETCH(bool, descending);
    QFETCH(int, row);
    QFETCH(bool, byKeys);
    QFETCH(bool, remove);
    QFETCH(qint64, id);
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(QString, text);

    constexpr int count = 3000;
    WindowFixture f;
    std::vector<Event> events;
    for (int i = 0; i < count; ++i)
        events.push_back({i + 1, QDate(2004, 1, 1).addDays(i), i % 7, QStringLiteral("Evento %1").arg(i + 1), {}});
    f.addBeforeStart(events);
    f.startOn(editingNode);
    QCOMPARE(f.list()->model()->rowCount(), count);
    if (descending)
        f.clickHeader(1);

    if (byKeys) {
        f.list()->setFocus();
        QTest::keyClick(f.list(), Qt::Key_End);
        QCOMPARE(f.list()->currentIndex().row(), count - 1);
        QTest::keyClick(f.list(), Qt::Key_Space);
    } else {
        f.clickRow(row);
    }

    QCOMPARE(f.dueDateBox()->text(), due);
    QCOMPARE(f.repeatBox()->text(), interval);
    QCOMPARE(f.textBox()->text(), text);
    const std::vector<StoredEvent> before = f.db.events();

    if (remove) {
        f.click(Elimina);
        QCOMPARE(f.messageTexts(), QStringList{deletedMessage});
        QVERIFY(!f.db.event(id));
        QCOMPARE(f.list()->model()->rowCount(), count - 1);
        QVERIFY(!f.dateNodes().contains(due));
    } else {
        f.fill(QStringLiteral("01/01/2020"), interval, QStringLiteral("Cambiato"));
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});
        const std::optional<StoredEvent> saved = f.db.event(id);
        QVERIFY(saved);
        QCOMPARE(saved->scadenza, QDate(2020, 1, 1));
        QCOMPARE(saved->info, QStringLiteral("Cambiato"));
        // The latest date now: the last row of the list, the first date of the index.
        QCOMPARE(f.list()->model()->rowCount(), count);
        QCOMPARE(f.cell(count - 1, 0), QString::number(id));
        QCOMPARE(f.cell(count - 1, 3), QStringLiteral("Cambiato"));
        QCOMPARE(f.dateNodes().value(0), QStringLiteral("01/01/2020"));
        QVERIFY(!f.dateNodes().contains(due));
    }
    QCOMPARE(rowsBut(f.db.events(), id), rowsBut(before, id));
    QCOMPARE(f.dateNodes().size(), remove ? count - 1 : count);
    verifyFreshEditingList(f);
}

void TestEditing::calendarRule_refusesDateAndIntervalKeepsText_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("refused");

    QTest::newRow("new date") << "02/07/2003"
                              << "0" << true;
    QTest::newRow("new interval") << "01/07/2003"
                                  << "30" << true;
    QTest::newRow("new text only") << "01/07/2003"
                                   << "0" << false;
}

// An event of a calendar server that repeats monthly reads in the book with interval 0: its date
// and interval belong to the server's rule, its text may change.
void TestEditing::calendarRule_refusesDateAndIntervalKeepsText() {
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(bool, refused);

    WindowFixture f;
    f.db.add(QDate(2003, 6, 1), 0, QStringLiteral("Scaduto"));
    {
        SyncLedger ledger;
        ledger.open(f.db.path(), TestBook::password);
        SyncLedger::ImportedEvent monthly{Event{0, QDate(2003, 7, 1), 0, QStringLiteral("Affitto"), std::nullopt},
                                          QStringLiteral("affitto@phone"), false, QByteArray()};
        QCOMPARE(ledger.importEvents({monthly}), QStringList());
    }
    f.startOn(editingNode);
    f.clickRow(1);
    const std::vector<StoredEvent> before = f.db.events();
    f.fill(due, interval, QStringLiteral("Affitto di luglio"));
    f.click(Salva);

    const std::vector<StoredEvent> after = f.db.events();
    if (refused) {
        QCOMPARE(f.messageTexts().size(), 1);
        QVERIFY2(f.messageTexts().front().contains(QStringLiteral("regola del calendario")),
                 qPrintable(f.messageTexts().front()));
        QCOMPARE(rowsBut(after), rowsBut(before));
        QCOMPARE(f.textBox()->text(), QStringLiteral("Affitto di luglio"));
    } else {
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});
        QCOMPARE(after.back().info, QStringLiteral("Affitto di luglio"));
        QCOMPARE(after.back().scadenza, QDate(2003, 7, 1));
    }
}

QTEST_MAIN(TestEditing)
#include "test_editing.moc"
