#include "store/day_number.h"
#include "support/window_fixture.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/index_tree.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

using vant::Frmsca;
using vant::test::StoredEvent;
using vant::test::WindowFixture;

namespace {

const QString editing = QStringLiteral("Aggiorna Lista Eventi");
const QString editTitle = QStringLiteral("Vant - Aggiorna Lista Eventi");
const QString savedText = QStringLiteral("Evento Correttamente Aggiornato.");
const QString badDate = QStringLiteral("SCADENZA Invalida.");
const QString pastDate = QStringLiteral("SCADENZA antecedente Data Odierna.");
const QString badInterval = QStringLiteral("DA RIPETERE ... Valore Invalido o Mancante.");
const QDate today(2003, 6, 10);

// Three stored events; in the editing view they are listed earliest first: past, soon, later.
struct Seed {
    qint64 past = 0;
    qint64 soon = 0;
    qint64 later = 0;
};

Seed seed(WindowFixture& fixture) {
    Seed ids;
    ids.past = fixture.db.add(QDate(2003, 6, 1), 0, QStringLiteral("Scaduto"));
    ids.soon = fixture.db.add(QDate(2003, 7, 1), 30, QStringLiteral("Affitto"));
    ids.later = fixture.db.add(QDate(2004, 3, 5), 7, QStringLiteral("Bollo auto"));
    return ids;
}

// Starts the window on the seeded file and opens the editing view.
Frmsca& startEditing(WindowFixture& fixture) {
    Frmsca& window = fixture.start();
    fixture.clickNode(editing);
    fixture.messages.shown.clear();
    return window;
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

QStringList messageTexts(const WindowFixture& fixture) {
    QStringList texts;
    for (const vant::test::ShownMessage& m : fixture.messages.shown)
        texts << m.text + QStringLiteral(" / ") + m.title;
    return texts;
}

QString shown(const QString& text, const QString& title) {
    return text + QStringLiteral(" / ") + title;
}

void fill(Frmsca& window, const QString& due, const QString& interval, const QString& info) {
    window.txtscad->setText(due);
    window.txtrip->setText(interval);
    window.txtinfo->setText(info);
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The list row that shows the event with this ID, or -1.
int listRowOf(const WindowFixture& fixture, qint64 id) {
    return static_cast<int>(fixture.rowTexts(0).indexOf(QString::number(id)));
}

bool hasDateNode(const WindowFixture& fixture, QDate day) {
    const QTreeWidgetItem* node = fixture.node(vant::screenDate(day));
    return node && node->parent() && node->parent()->text(0) == QStringLiteral("Lista Eventi per Data");
}

// Opens a view by its node; date nodes sit under the folded "Lista Eventi per Data".
void openView(WindowFixture& fixture, const QString& node) {
    if (vant::parseScreenDate(node))
        fixture.clickNode(QStringLiteral("Lista Eventi per Data"));
    fixture.clickNode(node);
}

// What the window shows after a save or a delete: a fresh editing view.
void verifyFreshEditingView(WindowFixture& fixture) {
    Frmsca& window = fixture.window();
    QCOMPARE(fixture.selectedTag(), QStringLiteral("as"));
    QVERIFY(window.indice->selectedNode());
    QCOMPARE(window.indice->selectedNode()->text(0), editing);
    QCOMPARE(window.txtscad->text(), QString());
    QCOMPARE(window.txtrip->text(), QString());
    QCOMPARE(window.txtinfo->text(), QString());
    QCOMPARE(window.riga_selezionata, 0);
    QVERIFY(!window.evento_caricato);
    QVERIFY(window.pulsanti[Frmsca::Salva]->isDefault());
    QCOMPARE(window.focusWidget(), window.txtscad);
}

} // namespace

class TestEditing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rowClickLoadsThePanel_data();
    void rowClickLoadsThePanel();
    void rowClickElsewhereChangesNothing_data();
    void rowClickElsewhereChangesNothing();
    void refusedSave_data();
    void refusedSave();
    void acceptedSave_data();
    void acceptedSave();
    void enterInAnyBoxSaves_data();
    void enterInAnyBoxSaves();
    void deleteWithoutLoadedRowDoesNothing();
    void deleteLoadedEvent_data();
    void deleteLoadedEvent();
    void sortKeepsTheLoadedEvent_data();
    void sortKeepsTheLoadedEvent();
    void blankedPanelSavesNew_data();
    void blankedPanelSavesNew();
    void textStoredAsTyped_data();
    void textStoredAsTyped();
    void buttonsIdleOutsideEditing_data();
    void buttonsIdleOutsideEditing();
    void keyboardEntry();
};

void TestEditing::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

void TestEditing::rowClickLoadsThePanel_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("space");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("info");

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

void TestEditing::rowClickLoadsThePanel() {
    QFETCH(int, row);
    QFETCH(bool, space);
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(QString, info);

    WindowFixture fixture;
    const Seed ids = seed(fixture);
    const qint64 byRow[] = {ids.past, ids.soon, ids.later};
    Frmsca& window = startEditing(fixture);
    vant::EventList* list = window.lsteve;
    list->setFocus();
    QCOMPARE(window.focusWidget(), list);

    if (space) {
        list->setCurrentIndex(list->model()->index(row, 3));
        QTest::keyClick(list, Qt::Key_Space);
    } else {
        fixture.clickRow(row);
    }

    QCOMPARE(window.txtscad->text(), due);
    QCOMPARE(window.txtrip->text(), interval);
    QCOMPARE(window.txtinfo->text(), info);
    QCOMPARE(window.riga_selezionata, row + 1);
    QCOMPARE(window.evento_caricato, std::optional<qint64>(byRow[row]));
    QCOMPARE(window.focusWidget(), window.txtscad);
    QVERIFY(fixture.messages.shown.isEmpty());
}

void TestEditing::rowClickElsewhereChangesNothing_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("space");

    for (const char* view :
         {"Lista Eventi Odierni", "Lista Eventi Memorizzati", "01/07/2003", "Lista Eventi Scaduti"}) {
        QTest::addRow("click in %s", view) << QString::fromLatin1(view) << false;
        QTest::addRow("space in %s", view) << QString::fromLatin1(view) << true;
    }
}

void TestEditing::rowClickElsewhereChangesNothing() {
    QFETCH(QString, view);
    QFETCH(bool, space);

    WindowFixture fixture;
    seed(fixture);
    fixture.db.add(today, 0, QStringLiteral("Oggi"));
    Frmsca& window = fixture.start();
    openView(fixture, view);
    QVERIFY(window.indice->selectedNode());
    QCOMPARE(window.indice->selectedNode()->text(0), view);
    QVERIFY(window.lsteve->listModel().rowCount() > 0);
    fill(window, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    window.txtinfo->setFocus();

    if (space) {
        window.lsteve->setFocus();
        window.lsteve->setCurrentIndex(window.lsteve->model()->index(0, 0));
        QTest::keyClick(window.lsteve, Qt::Key_Space);
    } else {
        fixture.clickRow(0);
    }

    QCOMPARE(window.txtscad->text(), QStringLiteral("a"));
    QCOMPARE(window.txtrip->text(), QStringLiteral("b"));
    QCOMPARE(window.txtinfo->text(), QStringLiteral("c"));
    QCOMPARE(window.riga_selezionata, 0);
    QVERIFY(!window.evento_caricato);
}

void TestEditing::refusedSave_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("not a date") << "abc"
                                << "7" << false << badDate << "txtscad";
    QTest::newRow("empty date") << ""
                                << "7" << false << badDate << "txtscad";
    QTest::newRow("no such day") << "31/02/2004"
                                 << "7" << true << badDate << "txtscad";
    QTest::newRow("today") << "10/06/2003"
                           << "7" << false << pastDate << "txtscad";
    QTest::newRow("today with a time") << "10/06/2003 10:30"
                                       << "7" << true << pastDate << "txtscad";
    QTest::newRow("yesterday") << "9/6/2003"
                               << "7" << true << pastDate << "txtscad";
    QTest::newRow("decimal interval") << "11/06/2003"
                                      << "1,5" << true << badInterval << "txtrip";
    QTest::newRow("thousands interval") << "11/06/2003"
                                        << "1.000" << false << badInterval << "txtrip";
    QTest::newRow("letters interval") << "11/06/2003"
                                      << "abc" << false << badInterval << "txtrip";
    QTest::newRow("empty interval") << "11/06/2003"
                                    << "" << true << badInterval << "txtrip";
    QTest::newRow("bad date and bad interval") << "abc"
                                               << "abc" << false << badDate << "txtscad";
    QTest::newRow("today and empty interval") << "10/06/2003"
                                              << "" << true << pastDate << "txtscad";
}

void TestEditing::refusedSave() {
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(bool, loaded);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    WindowFixture fixture;
    seed(fixture);
    Frmsca& window = startEditing(fixture);
    if (loaded)
        fixture.clickRow(1);
    const int row = window.riga_selezionata;
    const QByteArray before = fixture.db.bytes();
    fill(window, due, interval, QStringLiteral("Nuovo"));
    window.txtinfo->setFocus();

    click(window.pulsanti[Frmsca::Salva]);

    QCOMPARE(messageTexts(fixture), QStringList{shown(message, editTitle)});
    QCOMPARE(window.focusWidget()->objectName(), focus);
    QCOMPARE(window.riga_selezionata, row);
    QCOMPARE(fixture.db.bytes(), before);
}

void TestEditing::acceptedSave_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<QDate>("storedDue");
    QTest::addColumn<qint64>("storedInterval");

    QTest::newRow("insert tomorrow") << "11/06/2003"
                                     << "7" << false << "11/06/2003" << QDate(2003, 6, 11) << qint64(7);
    QTest::newRow("insert short date, signed interval")
        << "5/3/2005"
        << " +7 " << false << "05/03/2005" << QDate(2005, 3, 5) << qint64(7);
    QTest::newRow("insert zero interval") << "2005-12-01"
                                          << "0" << false << "01/12/2005" << QDate(2005, 12, 1) << qint64(0);
    QTest::newRow("update with negative interval") << "5 marzo 2005"
                                                   << "-3" << true << "05/03/2005" << QDate(2005, 3, 5) << qint64(-3);
    QTest::newRow("update tomorrow") << "11.6.03"
                                     << "1" << true << "11/06/2003" << QDate(2003, 6, 11) << qint64(1);
}

void TestEditing::acceptedSave() {
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(bool, loaded);
    QFETCH(QString, rewritten);
    QFETCH(QDate, storedDue);
    QFETCH(qint64, storedInterval);

    WindowFixture fixture;
    const Seed ids = seed(fixture);
    Frmsca& window = startEditing(fixture);
    if (loaded)
        fixture.clickRow(1);
    const std::vector<StoredEvent> before = fixture.db.events();
    fill(window, due, interval, QStringLiteral("Nuovo testo"));

    QString dueWhileShown;
    fixture.messages.onShow = [&] { dueWhileShown = window.txtscad->text(); };
    click(window.pulsanti[Frmsca::Salva]);

    QCOMPARE(messageTexts(fixture), QStringList{shown(savedText, editTitle)});
    QCOMPARE(dueWhileShown, rewritten);

    const std::vector<StoredEvent> after = fixture.db.events();
    qint64 id = ids.soon;
    if (loaded) {
        QCOMPARE(after.size(), before.size());
    } else {
        QCOMPARE(after.size(), before.size() + 1);
        id = after.back().id;
        QVERIFY(id > ids.later);
    }
    const std::optional<StoredEvent> saved = fixture.db.event(id);
    QVERIFY(saved);
    QCOMPARE(saved->scadenza, storedDue);
    QCOMPARE(saved->rip, storedInterval);
    QCOMPARE(saved->info, QStringLiteral("Nuovo testo"));
    QCOMPARE(rowsBut(after, id), rowsBut(before, id));

    QVERIFY(hasDateNode(fixture, storedDue));
    const int row = listRowOf(fixture, id);
    QVERIFY(row >= 0);
    const vant::EventListModel& list = window.lsteve->listModel();
    QCOMPARE(list.cellText(row, 1), rewritten);
    QCOMPARE(list.cellText(row, 2), QString::number(storedInterval));
    QCOMPARE(list.cellText(row, 3), QStringLiteral("Nuovo testo"));
    verifyFreshEditingView(fixture);
}

void TestEditing::enterInAnyBoxSaves_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");

    for (const char* box : {"txtscad", "txtrip", "txtinfo"})
        QTest::addRow("Return in %s", box) << QString::fromLatin1(box) << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in txtinfo") << "txtinfo" << int(Qt::Key_Enter);
}

void TestEditing::enterInAnyBoxSaves() {
    QFETCH(QString, box);
    QFETCH(int, key);

    WindowFixture fixture;
    seed(fixture);
    Frmsca& window = startEditing(fixture);
    const std::size_t count = fixture.db.events().size();
    fill(window, QStringLiteral("01/01/2006"), QStringLiteral("5"), QStringLiteral("Da tastiera"));
    auto* target = window.findChild<QLineEdit*>(box);
    QVERIFY(target);
    target->setFocus();

    QTest::keyClick(target, Qt::Key(key));

    QCOMPARE(messageTexts(fixture), QStringList{shown(savedText, editTitle)});
    const std::vector<StoredEvent> after = fixture.db.events();
    QCOMPARE(after.size(), count + 1);
    QCOMPARE(after.back().scadenza, QDate(2006, 1, 1));
    QCOMPARE(after.back().rip, qint64(5));
    QCOMPARE(after.back().info, QStringLiteral("Da tastiera"));
}

void TestEditing::deleteWithoutLoadedRowDoesNothing() {
    WindowFixture fixture;
    seed(fixture);
    Frmsca& window = startEditing(fixture);
    fill(window, QStringLiteral("01/01/2006"), QStringLiteral("5"), QStringLiteral("Non caricato"));
    const QByteArray before = fixture.db.bytes();
    QVERIFY(window.pulsanti[Frmsca::Elimina]->isEnabled());

    click(window.pulsanti[Frmsca::Elimina]);

    QVERIFY(fixture.messages.shown.isEmpty());
    QCOMPARE(fixture.db.bytes(), before);
    QCOMPARE(window.txtinfo->text(), QStringLiteral("Non caricato"));
}

void TestEditing::deleteLoadedEvent_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("trySaveFirst");
    QTest::addColumn<QDate>("due");

    QTest::newRow("future event") << 2 << false << QDate(2004, 3, 5);
    QTest::newRow("past event, save refused first") << 0 << true << QDate(2003, 6, 1);
}

void TestEditing::deleteLoadedEvent() {
    QFETCH(int, row);
    QFETCH(bool, trySaveFirst);
    QFETCH(QDate, due);

    WindowFixture fixture;
    const Seed ids = seed(fixture);
    const qint64 byRow[] = {ids.past, ids.soon, ids.later};
    const qint64 id = byRow[row];
    Frmsca& window = startEditing(fixture);
    fixture.clickRow(row);
    if (trySaveFirst) {
        click(window.pulsanti[Frmsca::Salva]);
        QCOMPARE(messageTexts(fixture), QStringList{shown(pastDate, editTitle)});
        fixture.messages.shown.clear();
    }
    const std::vector<StoredEvent> before = fixture.db.events();
    QVERIFY(hasDateNode(fixture, due));

    click(window.pulsanti[Frmsca::Elimina]);

    QCOMPARE(messageTexts(fixture), QStringList{shown(QStringLiteral("Evento Eliminato."),
                                                      QStringLiteral("Vant - Aggiorna Scadenza Evento"))});
    const std::vector<StoredEvent> after = fixture.db.events();
    QVERIFY(!fixture.db.event(id));
    QCOMPARE(rowsBut(after), rowsBut(before, id));
    QVERIFY(!hasDateNode(fixture, due));
    QCOMPARE(listRowOf(fixture, id), -1);
    verifyFreshEditingView(fixture);

    // The view is usable again: load another row and update it, then delete a third.
    fixture.messages.shown.clear();
    fixture.clickRow(0);
    const qint64 updated = *window.evento_caricato;
    window.txtinfo->setText(QStringLiteral("Cambiato"));
    window.txtscad->setText(QStringLiteral("01/01/2007"));
    click(window.pulsanti[Frmsca::Salva]);
    const std::optional<StoredEvent> changed = fixture.db.event(updated);
    QVERIFY(changed);
    QCOMPARE(changed->info, QStringLiteral("Cambiato"));
    QCOMPARE(fixture.db.events().size(), after.size());

    fixture.clickRow(0);
    const qint64 removed = *window.evento_caricato;
    QVERIFY(removed != updated);
    click(window.pulsanti[Frmsca::Elimina]);
    QVERIFY(!fixture.db.event(removed));
    QVERIFY(fixture.db.event(updated));
    QCOMPARE(fixture.messages.shown.size(), 2);
}

void TestEditing::sortKeepsTheLoadedEvent_data() {
    QTest::addColumn<bool>("save");

    QTest::newRow("save") << true;
    QTest::newRow("delete") << false;
}

void TestEditing::sortKeepsTheLoadedEvent() {
    QFETCH(bool, save);

    WindowFixture fixture;
    const Seed ids = seed(fixture);
    Frmsca& window = startEditing(fixture);
    fixture.clickRow(0);
    QCOMPARE(window.evento_caricato, std::optional<qint64>(ids.past));

    fixture.clickHeader(1);
    const QStringList order{QString::number(ids.later), QString::number(ids.soon), QString::number(ids.past)};
    QCOMPARE(fixture.rowTexts(0), order);
    QCOMPARE(window.riga_selezionata, 3);
    const std::vector<StoredEvent> before = fixture.db.events();

    if (save) {
        fill(window, QStringLiteral("02/02/2008"), QStringLiteral("3"), QStringLiteral("Spostato"));
        click(window.pulsanti[Frmsca::Salva]);
        const std::optional<StoredEvent> moved = fixture.db.event(ids.past);
        QVERIFY(moved);
        QCOMPARE(moved->scadenza, QDate(2008, 2, 2));
        QCOMPARE(moved->info, QStringLiteral("Spostato"));
        QCOMPARE(fixture.db.events().size(), before.size());
    } else {
        click(window.pulsanti[Frmsca::Elimina]);
        QVERIFY(!fixture.db.event(ids.past));
    }
    QCOMPARE(rowsBut(fixture.db.events(), ids.past), rowsBut(before, ids.past));
}

void TestEditing::blankedPanelSavesNew_data() {
    QTest::addColumn<QString>("view");

    for (const char* view : {"Lista Eventi Odierni", "Lista Eventi Memorizzati", "01/07/2003", "Lista Eventi Scaduti",
                             "Aggiorna Lista Eventi"})
        QTest::addRow("%s", view) << QString::fromLatin1(view);
}

void TestEditing::blankedPanelSavesNew() {
    QFETCH(QString, view);

    WindowFixture fixture;
    seed(fixture);
    Frmsca& window = startEditing(fixture);
    fixture.clickRow(1);
    QVERIFY(window.evento_caricato);
    openView(fixture, view);
    fixture.clickNode(editing);
    QCOMPARE(window.txtscad->text(), QString());
    const std::vector<StoredEvent> before = fixture.db.events();

    fill(window, QStringLiteral("03/03/2009"), QStringLiteral("1"), QStringLiteral("Ancora nuovo"));
    click(window.pulsanti[Frmsca::Salva]);

    const std::vector<StoredEvent> after = fixture.db.events();
    QCOMPARE(after.size(), before.size() + 1);
    QCOMPARE(after.back().info, QStringLiteral("Ancora nuovo"));
    QCOMPARE(rowsBut(after, after.back().id), rowsBut(before));
}

void TestEditing::textStoredAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("apostrophe") << QStringLiteral("Pagare l'affitto") << false;
    QTest::newRow("statement text, insert") << QStringLiteral("'); DELETE FROM dati; --") << false;
    QTest::newRow("statement text, update") << QStringLiteral("'); DELETE FROM dati; --") << true;
    QTest::newRow("newline") << QStringLiteral("prima riga\nseconda riga") << false;
    QTest::newRow("100000 characters") << QString(100000, QLatin1Char('x')) << true;
    QTest::newRow("emoji") << QStringLiteral("Compleanno \U0001F382 di Anna \U0001F469\u200D\U0001F467") << true;
}

void TestEditing::textStoredAsTyped() {
    QFETCH(QString, text);
    QFETCH(bool, loaded);

    WindowFixture fixture;
    const Seed ids = seed(fixture);
    Frmsca& window = startEditing(fixture);
    if (loaded)
        fixture.clickRow(1);
    const std::vector<StoredEvent> before = fixture.db.events();
    fill(window, QStringLiteral("04/04/2010"), QStringLiteral("2"), text);

    click(window.pulsanti[Frmsca::Salva]);

    QCOMPARE(messageTexts(fixture), QStringList{shown(savedText, editTitle)});
    const std::vector<StoredEvent> after = fixture.db.events();
    const qint64 id = loaded ? ids.soon : after.back().id;
    QCOMPARE(after.size(), before.size() + (loaded ? 0 : 1));
    const std::optional<StoredEvent> saved = fixture.db.event(id);
    QVERIFY(saved);
    QCOMPARE(saved->info, text);
    QCOMPARE(rowsBut(after, id), rowsBut(before, id));
}

void TestEditing::buttonsIdleOutsideEditing_data() {
    QTest::addColumn<bool>("clearSelection");

    QTest::newRow("folded date folder clicked") << false;
    QTest::newRow("no node selected") << true;
}

void TestEditing::buttonsIdleOutsideEditing() {
    QFETCH(bool, clearSelection);

    WindowFixture fixture;
    seed(fixture);
    Frmsca& window = startEditing(fixture);
    fixture.clickRow(1);
    if (clearSelection) {
        window.indice->clearSelection();
        QCOMPARE(fixture.selectedTag(), QStringLiteral("<none>"));
    } else {
        fixture.clickNode(QStringLiteral("Lista Eventi per Data"));
        QCOMPARE(fixture.selectedTag(), QString());
    }
    // A valid panel: only the node decides that nothing happens.
    fill(window, QStringLiteral("05/05/2011"), QStringLiteral("4"), QStringLiteral("Ignorato"));
    const QByteArray before = fixture.db.bytes();
    QVERIFY(window.pulsanti[Frmsca::Salva]->isEnabled());
    QVERIFY(window.pulsanti[Frmsca::Elimina]->isEnabled());

    click(window.pulsanti[Frmsca::Salva]);
    click(window.pulsanti[Frmsca::Elimina]);
    window.txtinfo->setFocus();
    QTest::keyClick(window.txtinfo, Qt::Key_Return);

    QVERIFY(fixture.messages.shown.isEmpty());
    QCOMPARE(fixture.db.bytes(), before);
    QCOMPARE(window.txtinfo->text(), QStringLiteral("Ignorato"));
}

void TestEditing::keyboardEntry() {
    WindowFixture fixture;
    seed(fixture);
    Frmsca& window = startEditing(fixture);
    const std::size_t count = fixture.db.events().size();
    QCOMPARE(window.focusWidget(), window.txtscad);

    QTest::keyClicks(window.focusWidget(), QStringLiteral("06/06/2012"));
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), window.txtrip);
    QTest::keyClicks(window.focusWidget(), QStringLiteral("7"));
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), window.txtinfo);
    QTest::keyClicks(window.focusWidget(), QStringLiteral("Rinnovo patente"));
    QTest::keyClick(window.focusWidget(), Qt::Key_Return);

    QCOMPARE(messageTexts(fixture), QStringList{shown(savedText, editTitle)});
    const std::vector<StoredEvent> after = fixture.db.events();
    QCOMPARE(after.size(), count + 1);
    QCOMPARE(after.back().scadenza, QDate(2012, 6, 6));
    QCOMPARE(after.back().rip, qint64(7));
    QCOMPARE(after.back().info, QStringLiteral("Rinnovo patente"));
    QVERIFY(listRowOf(fixture, after.back().id) >= 0);
}

QTEST_MAIN(TestEditing)
#include "test_editing.moc"
