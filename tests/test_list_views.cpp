// The lists of the index: their titles, columns and the widths a drag gives them, rows and row
// order, the column sort, and the same on a book of a few thousand events that the list reads a
// page at a time.
#include "core/day_number.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

using namespace vant;
using namespace vant::test;

namespace {

const QDate june10(2003, 6, 10);
const QStringList eventHeaders{QString(), QStringLiteral("Scadenza"), QStringLiteral("Rip."), QStringLiteral("Evento")};
const QStringList ascendingArrows{"none", "down", "none", "none"};
const QStringList descendingArrows{"none", "up", "none", "none"};

struct Seed {
    QDate due;
    const char* shown;
    int rip;
    const char* info;
};

// Stored in this order, so the IDs run 1 to 6 and not in date order. Today is 10 June 2003.
const Seed seeds[] = {
    {QDate(2003, 7, 20), "20/07/2003", 30, "Affitto"},
    {QDate(2003, 3, 5), "05/03/2003", 0, "Bollo auto"},   // expired since 5 March
    {QDate(2003, 6, 9), "09/06/2003", 7, "Dentista"},     // next on 16 June: not expired
    {QDate(2003, 5, 3), "03/05/2003", 7, "Canone"},       // next on 10 May: expired
    {QDate(2004, 1, 1), "01/01/2004", 365, "Estintore"},  //
    {QDate(2003, 5, 1), "01/05/2003", 30, "Frigorifero"}, // next on 31 May: expired
};
const QList<int> allByDate{2, 6, 4, 3, 1, 5};
const QList<int> expiredByNextRepetition{2, 4, 6};
const QList<int> expiredByDate{2, 6, 4};

void addSeeds(WindowFixture& f) {
    for (const Seed& seed : seeds)
        f.db.add(seed.due, seed.rip, QString::fromLatin1(seed.info));
}

QList<int> reversed(QList<int> ids) {
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// The four-column rows of these seeds, one "ID|Scadenza|Rip.|Evento" text each.
QStringList seedRows(const QList<int>& ids) {
    QStringList rows;
    for (int id : ids) {
        const Seed& seed = seeds[id - 1];
        rows << QStringLiteral("%1|%2|%3|%4").arg(id).arg(QLatin1String(seed.shown)).arg(seed.rip).arg(seed.info);
    }
    return rows;
}

// The rows a list first shows after its node is chosen.
QList<int> firstOrder(const QString& node) {
    return node == expiredNode ? expiredByNextRepetition : allByDate;
}

// The rows after the first click on a header, which sorts by due date from the latest.
QList<int> descendingOrder(const QString& node) {
    return reversed(node == expiredNode ? expiredByDate : allByDate);
}

QList<int> ascendingOrder(const QString& node) {
    return node == expiredNode ? expiredByDate : allByDate;
}

QString cells(const QAbstractItemModel* model, int row) {
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->index(row, column).data().toString();
    return texts.join(u'|');
}

// What the list shows, read through the view's model: one row a text, cells joined by "|".
QStringList shownRows(const WindowFixture& f) {
    const QAbstractItemModel* model = f.list()->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << cells(model, row);
    return rows;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

QStringList arrows(const WindowFixture& f) {
    QStringList shown;
    for (int column = 0; column < f.list()->model()->columnCount(); ++column)
        shown << f.headerArrow(column);
    return shown;
}

QList<int> sectionSizes(const WindowFixture& f) {
    QList<int> sizes;
    for (int column = 0; column < f.listHeader()->count(); ++column)
        sizes << f.listHeader()->sectionSize(column);
    return sizes;
}

QList<Qt::Alignment> headerAlignments(const WindowFixture& f) {
    const QAbstractItemModel* model = f.list()->model();
    QList<Qt::Alignment> alignments;
    for (int column = 0; column < model->columnCount(); ++column)
        alignments << (qvariant_cast<Qt::Alignment>(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)) &
                       Qt::AlignHorizontal_Mask);
    return alignments;
}

// Everything a click that must change nothing could change.
struct ListState {
    QStringList headers;
    QStringList arrows;
    QList<int> sizes;
    QStringList rows;
    QString title;
    QString selected;
};

ListState state(const WindowFixture& f) {
    return {f.headerTexts(), arrows(f), sectionSizes(f), shownRows(f), f.title()->text(), f.selectedNode()};
}

void compareStates(const ListState& actual, const ListState& expected) {
    QCOMPARE(actual.headers, expected.headers);
    QCOMPARE(actual.arrows, expected.arrows);
    QCOMPARE(actual.sizes, expected.sizes);
    QCOMPARE(actual.rows, expected.rows);
    QCOMPARE(actual.title, expected.title);
    QCOMPARE(actual.selected, expected.selected);
}

void addFullListNodes() {
    QTest::addColumn<QString>("node");
    QTest::newRow("editing") << editingNode;
    QTest::newRow("stored") << storedNode;
    QTest::newRow("expired") << expiredNode;
}

// A book of a few thousand events: about two a day over four years around 10 June 2003, so
// that many share a due date, with IDs in no date order. None moves at start; a few are due today.
std::vector<Event> largeBook() {
    const qint64 repeats[] = {0, 1, 7, 30, 365};
    std::vector<Event> book;
    for (int i = 0; i < 3000; ++i) {
        Event event;
        event.id = i + 1;
        event.due = june10.addDays((i * 7919) % 1499 - 1000);
        event.repeatDays = repeats[i % 5];
        if (event.repeatDays > 0 && event.nextRepetition() == june10)
            ++event.repeatDays;
        // Due today, and so just short of expired.
        if (i % 250 == 0) {
            event.due = june10;
            event.repeatDays = 0;
        }
        event.text = QStringLiteral("Evento %1").arg(i, 4, 10, QLatin1Char('0'));
        book.push_back(event);
    }
    return book;
}

QString bookRow(const Event& e) {
    return QStringLiteral("%1|%2|%3|%4")
        .arg(e.id)
        .arg(e.due.toString(QStringLiteral("dd/MM/yyyy")))
        .arg(e.repeatDays)
        .arg(e.text);
}

} // namespace

class TestListViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void eventLayout_data() { addFullListNodes(); }

    void eventLayout() {
        QFETCH(QString, node);
        WindowFixture f;
        addSeeds(f);
        f.start();
        f.clickNode(node);

        QCOMPARE(f.headerTexts(), eventHeaders);
        // 1050, 600 and 7000 twips.
        QCOMPARE(sectionSizes(f), (QList<int>{0, 70, 40, 466}));
        QCOMPARE(headerAlignments(f),
                 (QList<Qt::Alignment>{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft}));
        QCOMPARE(arrows(f), ascendingArrows);

        // The ID column takes no pixel: the due date starts at the left edge.
        const QModelIndex first = f.list()->model()->index(0, 0);
        QVERIFY(first.isValid());
        QCOMPARE(f.list()->visualRect(first).width(), 0);
        QCOMPARE(f.list()->visualRect(first.siblingAtColumn(1)).x(), 0);
        QCOMPARE(f.listHeader()->sectionViewportPosition(1), 0);
    }

    // The hidden ID column stays shut under a drag; the others take the width it gives them.
    void columnEdge_dragged_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("widthBefore");
        QTest::addColumn<int>("widthAfter");
        QTest::newRow("editing list, hidden ID") << editingNode << 0 << 0 << 0;
        QTest::newRow("stored list, hidden ID") << storedNode << 0 << 0 << 0;
        QTest::newRow("expired list, hidden ID") << expiredNode << 0 << 0 << 0;
        QTest::newRow("stored list, Scadenza") << storedNode << 1 << 70 << 110;
        QTest::newRow("stored list, Rip.") << storedNode << 2 << 40 << 80;
        QTest::newRow("today's list, Evento") << todayNode << 0 << 533 << 573;
    }

    void columnEdge_dragged() {
        QFETCH(QString, node);
        QFETCH(int, column);
        QFETCH(int, widthBefore);
        QFETCH(int, widthAfter);
        WindowFixture f;
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
        f.start();
        f.clickNode(node);
        QHeaderView* header = f.listHeader();
        QCOMPARE(header->sectionSize(column), widthBefore);
        // The right edge of the column; for the empty ID column, the left edge of the next one.
        const int edge = widthBefore == 0 ? header->sectionViewportPosition(column + 1) + 1
                                          : header->sectionViewportPosition(column) + widthBefore - 1;
        const int y = header->height() / 2;
        drag(header->viewport(), QPoint(edge, y), QPoint(edge + 40, y));
        QCOMPARE(header->sectionSize(column), widthAfter);
        if (widthAfter == 0) {
            QVERIFY(f.headerTexts().first().isEmpty());
            QVERIFY(header->sectionSize(1) > 0);
        }
    }

    void fullList_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QList<bool>>("enabled"); // Salva, Elimina, Stampa
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<QString>("focus");

        const QList<bool> editing{true, true, false};
        const QList<bool> printing{false, false, true};
        for (bool empty : {false, true}) {
            const char* suffix = empty ? ", empty book" : "";
            QTest::addRow("editing%s", suffix) << editingNode << empty << editing << int(Salva) << "txtscad";
            QTest::addRow("stored%s", suffix) << storedNode << empty << printing << int(Stampa) << "indice";
            QTest::addRow("expired%s", suffix) << expiredNode << empty << printing << int(Stampa) << "indice";
        }
    }

    void fullList() {
        QFETCH(QString, node);
        QFETCH(bool, empty);
        QFETCH(QList<bool>, enabled);
        QFETCH(int, defaultButton);
        QFETCH(QString, focus);

        WindowFixture f;
        if (!empty)
            addSeeds(f);
        f.start();
        const QStringList expected = empty ? QStringList() : seedRows(firstOrder(node));

        // The second run must give the same list, not one more.
        for (int run = 0; run < 2; ++run) {
            f.clickNode(node);
            QCOMPARE(f.selectedNode(), node);
            QCOMPARE(f.headerTexts(), eventHeaders);
            QCOMPARE(shownRows(f), expected);
            QCOMPARE(f.title()->text(), node);
            QCOMPARE(arrows(f), ascendingArrows);
            for (ButtonNumber button : {Salva, Elimina, Stampa})
                QCOMPARE(f.button(button)->isEnabled(), enabled.at(button));
            for (ButtonNumber button : {Salva, Elimina, Stampa, Esci, About})
                QCOMPARE(f.button(button)->isDefault(), button == defaultButton);
            QVERIFY(f.dueDateBox()->text().isEmpty());
            QVERIFY(f.repeatBox()->text().isEmpty());
            QVERIFY(f.textBox()->text().isEmpty());
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        }
    }

    void dateList_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QStringList>("rows");
        // Day first: 05/03 is 5 March, never 3 May.
        QTest::newRow("5 March") << "05/03/2003" << QStringList{"0|Bollo auto", "15|Gas", "7|Luce"};
        QTest::newRow("3 May") << "03/05/2003" << QStringList{"7|Canone"};
    }

    void dateList() {
        QFETCH(QString, node);
        QFETCH(QStringList, rows);

        WindowFixture f;
        addSeeds(f);
        f.db.add(QDate(2003, 3, 5), 15, QStringLiteral("Gas"));
        f.db.add(QDate(2003, 3, 5), 7, QStringLiteral("Luce"));
        f.start();
        // A descending sort first, which the date list neither shows nor keeps.
        f.clickNode(storedNode);
        f.clickHeader(1);
        QCOMPARE(arrows(f), descendingArrows);
        f.openList(node);

        QCOMPARE(f.selectedNode(), node);
        QCOMPARE(f.headerTexts(), (QStringList{"Rip.", "Evento"}));
        // 600 and 7000 twips.
        QCOMPARE(sectionSizes(f), (QList<int>{40, 466}));
        QCOMPARE(headerAlignments(f), (QList<Qt::Alignment>{Qt::AlignLeft, Qt::AlignLeft}));
        QCOMPARE(arrows(f), (QStringList{"none", "none"}));
        QCOMPARE(sorted(shownRows(f)), rows);
        QCOMPARE(f.title()->text(), dateTitle(node));
        QVERIFY(!f.button(Salva)->isEnabled());
        QVERIFY(!f.button(Elimina)->isEnabled());
        QVERIFY(f.button(Stampa)->isEnabled());
        QVERIFY(f.button(Stampa)->isDefault());

        // Its rows hold no event to edit.
        f.clickRow(0);
        QVERIFY(f.dueDateBox()->text().isEmpty());
        QVERIFY(f.textBox()->text().isEmpty());

        // The next full list has its four columns again, ascending, and sorts descending first.
        f.clickNode(storedNode);
        QCOMPARE(f.headerTexts(), eventHeaders);
        QCOMPARE(arrows(f), ascendingArrows);
        QCOMPARE(shownRows(f).size(), 8);
        f.clickHeader(1);
        QCOMPARE(arrows(f), descendingArrows);
    }

    void expired_data() {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<int>("rip");
        QTest::addColumn<bool>("listed");
        QTest::newRow("due yesterday, no repeat") << QDate(2003, 6, 9) << 0 << true;
        QTest::newRow("due yesterday, next today") << QDate(2003, 6, 9) << 1 << false;
        QTest::newRow("1 June, next in July") << QDate(2003, 6, 1) << 30 << false;
        QTest::newRow("1 May, next on 31 May") << QDate(2003, 5, 1) << 30 << true;
        QTest::newRow("1 May, next yesterday") << QDate(2003, 5, 1) << 39 << true;
        QTest::newRow("due today") << june10 << 0 << false;
        QTest::newRow("due tomorrow") << QDate(2003, 6, 11) << 0 << false;
    }

    void expired() {
        QFETCH(QDate, due);
        QFETCH(int, rip);
        QFETCH(bool, listed);

        WindowFixture f;
        f.db.add(due, rip, QStringLiteral("Evento"));
        f.start();
        f.clickNode(expiredNode);
        QCOMPARE(f.headerTexts(), eventHeaders);
        QCOMPARE(f.rowTexts(3), listed ? QStringList{"Evento"} : QStringList());
        QCOMPARE(f.title()->text(), expiredNode);
    }

    // The weekly meeting of 5 January missed on the 12th is still at 5 January on the 26th: the
    // expired list takes it, and one every ten days, on to their repetitions from today.
    void missedRepetition_movesOnToTheNextOne_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("stillExpired");
        QTest::addColumn<QStringList>("dueAfter");
        const QString weekly = QStringLiteral("26/01/2027");
        const QString tenDays = QStringLiteral("31/01/2027");
        QTest::newRow("Ctrl+R on the highlighted row")
            << QStringLiteral("key") << QStringList{"Scaduto", "Ogni dieci giorni"}
            << QStringList{weekly, "01/01/2027", "10/01/2027"};
        QTest::newRow("the menu, for the highlighted row")
            << QStringLiteral("menu one") << QStringList{"Scaduto", "Ogni dieci giorni"}
            << QStringList{weekly, "01/01/2027", "10/01/2027"};
        QTest::newRow("the menu, for all")
            << QStringLiteral("menu all") << QStringList{"Scaduto"} << QStringList{weekly, tenDays, "10/01/2027"};
        QTest::newRow("Ctrl+R on an event that does not repeat")
            << QStringLiteral("key on the other") << QStringList{"Scaduto", "Ogni dieci giorni", "Riunione"}
            << QStringList{"05/01/2027", "01/01/2027", "10/01/2027"};
    }

    void missedRepetition_movesOnToTheNextOne() {
        QFETCH(QString, how);
        QFETCH(QStringList, stillExpired);
        QFETCH(QStringList, dueAfter);
        const QDate today(2027, 1, 26);
        WindowFixture f(today);
        const qint64 weekly = f.db.add(QDate(2027, 1, 5), 7, QStringLiteral("Riunione"));
        const qint64 tenDays = f.db.add(QDate(2027, 1, 1), 10, QStringLiteral("Ogni dieci giorni"));
        const qint64 once = f.db.add(QDate(2027, 1, 10), 0, QStringLiteral("Scaduto"));
        f.db.add(QDate(2027, 2, 1), 7, QStringLiteral("Da venire"));
        f.start();
        // Outside the expired list the key moves nothing.
        f.clickNode(editingNode);
        QTest::keyClick(f.list(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(f.db.event(weekly)->scadenza, QDate(2027, 1, 5));

        f.clickNode(expiredNode);
        f.messages.shown.clear();
        // By next repetition: 10, 11 and 12 January.
        QCOMPARE(f.eventTexts(), (QStringList{"Scaduto", "Ogni dieci giorni", "Riunione"}));
        f.clickRow(int(f.eventTexts().indexOf(how == u"key on the other" ? "Scaduto" : "Riunione")));
        if (how.startsWith(u"key")) {
            QTest::keyClick(f.list(), Qt::Key_R, Qt::ControlModifier);
        } else {
            QStringList items;
            QTimer::singleShot(0, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                for (const QAction* action : menu->actions())
                    items << action->text();
                if (how == u"menu all")
                    QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            });
            QTest::keyClick(f.list(), Qt::Key_F10, Qt::ShiftModifier);
            QCOMPARE(items, (QStringList{QStringLiteral("Riporta alla prossima ripetizione"),
                                         QStringLiteral("Riporta tutti alla prossima ripetizione")}));
        }

        QTRY_COMPARE(f.eventTexts(), stillExpired);
        QCOMPARE((QStringList{screenDate(f.db.event(weekly)->scadenza), screenDate(f.db.event(tenDays)->scadenza),
                              screenDate(f.db.event(once)->scadenza)}),
                 dueAfter);
        if (how == u"key on the other") {
            QCOMPARE(f.messageTexts(),
                     QStringList{QStringLiteral("L'evento non si ripete: non ha una prossima ripetizione a cui "
                                                "riportarlo. / Vant - Lista Eventi Scaduti")});
            return;
        }
        QVERIFY(f.messages.shown.isEmpty());
        // Moved as the roll-forward moves: the day of the move is kept, and today's list has the
        // meeting that falls today.
        QCOMPARE(f.db.event(weekly)->davi, std::optional<QDate>(today));
        QTRY_VERIFY(f.dateNodes().contains(QStringLiteral("26/01/2027")));
        f.clickNode(todayNode);
        QCOMPARE(f.eventTexts(), QStringList{"Riunione"});
    }

    void sort_togglesOnEveryClick_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("column");
        // Whichever header is clicked, the list goes by due date.
        for (const QString& node : {editingNode, storedNode, expiredNode})
            for (int column : {1, 2, 3})
                QTest::addRow("%s, column %d", qPrintable(node), column) << node << column;
    }

    void sort_togglesOnEveryClick() {
        QFETCH(QString, node);
        QFETCH(int, column);

        WindowFixture f;
        addSeeds(f);
        f.start();
        f.clickNode(node);
        QCOMPARE(shownRows(f), seedRows(firstOrder(node)));

        // On the expired list the first click sorts by due date and keeps its events.
        f.clickHeader(column);
        QCOMPARE(arrows(f), descendingArrows);
        QCOMPARE(shownRows(f), seedRows(descendingOrder(node)));

        f.clickHeader(column);
        QCOMPARE(arrows(f), ascendingArrows);
        QCOMPARE(shownRows(f), seedRows(ascendingOrder(node)));

        f.clickHeader(column);
        QCOMPARE(arrows(f), descendingArrows);
        QCOMPARE(shownRows(f), seedRows(descendingOrder(node)));

        QCOMPARE(f.headerTexts(), eventHeaders);
        QCOMPARE(f.title()->text(), node);
        QCOMPARE(f.selectedNode(), node);
    }

    void sort_byKeysAsByAClick_data() { addFullListNodes(); }

    void sort_byKeysAsByAClick() {
        QFETCH(QString, node);

        WindowFixture f;
        addSeeds(f);
        f.start();
        f.clickNode(node);
        const QString tip = f.list()->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(u"Ctrl+O"), qPrintable(tip));
        // From wherever the focus is in the window: the index, the panel, the list.
        QWidget* where[] = {f.tree(), f.textBox(), f.list()};
        const QStringList expectedArrows[] = {descendingArrows, ascendingArrows, descendingArrows};
        for (int press = 0; press < 3; ++press) {
            where[press]->setFocus();
            QTest::keySequence(where[press], QKeySequence(QStringLiteral("Ctrl+O")));
            QCOMPARE(arrows(f), expectedArrows[press]);
            QCOMPARE(shownRows(f), seedRows(press == 1 ? ascendingOrder(node) : descendingOrder(node)));
        }
        QCOMPARE(f.title()->text(), node);
        QCOMPARE(f.selectedNode(), node);
    }

    void sort_ignoredOutsideTheFullLists_data() {
        QTest::addColumn<QString>("view");
        QTest::newRow("today") << "today";
        QTest::newRow("date") << "date";
        QTest::newRow("folder selected") << "folder";
    }

    void sort_ignoredOutsideTheFullLists() {
        QFETCH(QString, view);

        WindowFixture f;
        addSeeds(f);
        f.db.add(june10, 0, QStringLiteral("Oggi"));
        f.db.add(june10, 3, QStringLiteral("Anche oggi"));
        f.db.add(QDate(2003, 3, 5), 15, QStringLiteral("Gas"));
        f.start();
        f.clickNode(storedNode);
        f.clickHeader(1);
        QCOMPARE(arrows(f), descendingArrows);
        if (view == u"today") {
            f.clickNode(todayNode);
        } else {
            f.clickNode(byDateNode);
            if (view == u"date")
                f.clickNode(QStringLiteral("05/03/2003"));
        }
        // Two rows or more, so that a reversal would show.
        QVERIFY(f.list()->model()->rowCount() > 1);

        const ListState before = state(f);
        // Twice each: a toggle in either direction would show.
        for (int column = 0; column < f.listHeader()->count(); ++column) {
            for (int click = 0; click < 2; ++click) {
                f.clickHeader(column);
                compareStates(state(f), before);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        for (int press = 0; press < 2; ++press) {
            QTest::keySequence(f.tree(), QKeySequence(QStringLiteral("Ctrl+O")));
            compareStates(state(f), before);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(f.list()->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isNull());
    }

    void sort_restartsAscendingWithEachList_data() {
        QTest::addColumn<QString>("sortedNode");
        QTest::addColumn<QString>("node");
        QTest::newRow("editing again") << editingNode << editingNode;
        QTest::newRow("stored again") << storedNode << storedNode;
        QTest::newRow("expired again") << expiredNode << expiredNode;
        QTest::newRow("stored, then expired") << storedNode << expiredNode;
        QTest::newRow("expired, then editing") << expiredNode << editingNode;
    }

    void sort_restartsAscendingWithEachList() {
        QFETCH(QString, sortedNode);
        QFETCH(QString, node);

        WindowFixture f;
        addSeeds(f);
        f.start();
        f.clickNode(sortedNode);
        f.clickHeader(1);
        QCOMPARE(arrows(f), descendingArrows);

        f.clickNode(node);
        QCOMPARE(arrows(f), ascendingArrows);
        QCOMPARE(shownRows(f), seedRows(firstOrder(node)));
        // The first click after a fresh list is descending again.
        f.clickHeader(1);
        QCOMPARE(arrows(f), descendingArrows);
        QCOMPARE(shownRows(f), seedRows(descendingOrder(node)));
    }

    void sort_keepsTheWidthsTheUserGave_data() { addFullListNodes(); }

    void sort_keepsTheWidthsTheUserGave() {
        QFETCH(QString, node);

        WindowFixture f;
        addSeeds(f);
        f.start();
        f.clickNode(node);
        QHeaderView* header = f.listHeader();
        header->resizeSection(1, 100);
        header->resizeSection(2, 55);
        header->resizeSection(3, 300);
        const QList<int> widths{0, 100, 55, 300};

        f.clickHeader(3);
        QCOMPARE(arrows(f), descendingArrows);
        QCOMPARE(sectionSizes(f), widths);
        f.clickHeader(1);
        QCOMPARE(arrows(f), ascendingArrows);
        QCOMPARE(sectionSizes(f), widths);
    }

    void sort_onAnEmptyBookTogglesOnlyTheArrow_data() { addFullListNodes(); }

    void sort_onAnEmptyBookTogglesOnlyTheArrow() {
        QFETCH(QString, node);

        WindowFixture f;
        f.start();
        f.clickNode(node);

        f.clickHeader(1);
        QCOMPARE(arrows(f), descendingArrows);
        QCOMPARE(f.list()->model()->rowCount(), 0);
        QCOMPARE(f.headerTexts(), eventHeaders);

        f.clickHeader(1);
        QCOMPARE(arrows(f), ascendingArrows);
        QCOMPARE(f.list()->model()->rowCount(), 0);
        QCOMPARE(f.title()->text(), node);
    }

    void nodeClick_readsTheBookAgain_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDate>("newDue");
        QTest::addColumn<int>("newRip");
        QTest::addColumn<int>("textColumn");

        QTest::newRow("editing") << editingNode << editingNode << QDate(2003, 8, 1) << 0 << 3;
        QTest::newRow("today") << todayNode << todayTitle << june10 << 0 << 0;
        QTest::newRow("stored") << storedNode << storedNode << QDate(2003, 8, 1) << 0 << 3;
        QTest::newRow("expired") << expiredNode << expiredNode << QDate(2003, 6, 1) << 0 << 3;
        QTest::newRow("date") << "05/03/2003" << dateTitle("05/03/2003") << QDate(2003, 3, 5) << 3 << 1;
    }

    void nodeClick_readsTheBookAgain() {
        QFETCH(QString, node);
        QFETCH(QString, title);
        QFETCH(QDate, newDue);
        QFETCH(int, newRip);
        QFETCH(int, textColumn);

        WindowFixture f;
        addSeeds(f);
        f.start();
        f.openList(node);
        QCOMPARE(f.selectedNode(), node);
        QCOMPARE(f.title()->text(), title);
        const QStringList before = f.rowTexts(textColumn);
        QVERIFY(!before.contains(u"Nuovo"));

        // Added behind the window's back: only reading the list again can show it.
        f.db.add(newDue, newRip, QStringLiteral("Nuovo"));
        f.clickNode(node);
        QCOMPARE(f.selectedNode(), node);
        QCOMPARE(f.title()->text(), title);
        const QStringList after = f.rowTexts(textColumn);
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY(after.contains(u"Nuovo"));
    }

    void folderClick_onlyUnfolds() {
        WindowFixture f;
        addSeeds(f);
        f.start();
        f.clickNode(storedNode);
        QTreeWidgetItem* folder = f.node(byDateNode);
        QVERIFY(folder);
        QVERIFY(!folder->isExpanded());
        ListState before = state(f);

        f.clickNode(byDateNode);
        QVERIFY(folder->isExpanded());
        QCOMPARE(folder->childCount(), 6);
        before.selected = byDateNode;
        compareStates(state(f), before);
        if (QTest::currentTestFailed())
            return;

        // A second click neither folds it nor changes the list.
        f.clickNode(byDateNode);
        QVERIFY(folder->isExpanded());
        compareStates(state(f), before);
    }

    void limitDates_shownAndSortedAtTheEnds() {
        WindowFixture f;
        f.db.add(QDate(9999, 12, 31), 365, QStringLiteral("Ultimo giorno"));
        f.db.add(QDate(100, 1, 1), 0, QStringLiteral("Primo giorno"));
        f.db.add(QDate(2003, 6, 11), 0, QStringLiteral("Domani"));
        f.start();

        const QStringList ascending{"2|01/01/0100|0|Primo giorno", "3|11/06/2003|0|Domani",
                                    "1|31/12/9999|365|Ultimo giorno"};
        f.clickNode(storedNode);
        QCOMPARE(shownRows(f), ascending);
        f.clickHeader(1);
        QCOMPARE(shownRows(f), (QStringList{ascending[2], ascending[1], ascending[0]}));

        f.clickNode(expiredNode);
        QCOMPARE(shownRows(f), QStringList{ascending[0]});
        f.clickHeader(1);
        QCOMPARE(shownRows(f), QStringList{ascending[0]});

        const QList<std::pair<QString, QString>> days{{"31/12/9999", "365|Ultimo giorno"},
                                                      {"01/01/0100", "0|Primo giorno"}};
        for (const auto& [day, row] : days) {
            f.openList(day);
            QCOMPARE(f.title()->text(), dateTitle(day));
            QCOMPARE(shownRows(f), QStringList{row});
        }
        // The latest date heads the index, the earliest closes it.
        QTreeWidgetItem* folder = f.node(byDateNode);
        QCOMPARE(folder->child(0)->text(0), days[0].first);
        QCOMPARE(folder->child(folder->childCount() - 1)->text(0), days[1].first);
    }

    void specialTexts_shownAsStored_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophe") << "L'evento dell'anno";
        QTest::newRow("quotes") << "\"doppie\" e 'singole'";
        QTest::newRow("date literal") << "#06/10/2003# OR 1=1";
        QTest::newRow("statement") << "x'); DROP TABLE dati; --";
        QTest::newRow("percent and underscore") << "100% _sconto_";
        QTest::newRow("accents") << "Caffè, perché già più";
        QTest::newRow("other scripts") << "Ελληνικά, русский, 日本語";
        QTest::newRow("outside the basic plane") << "Compleanno 🎂🎉";
        QTest::newRow("blanks at the ends") << "  spazi ai lati  ";
        QTest::newRow("markup") << "<b>non grassetto</b> &amp;";
        QTest::newRow("separator") << "a|b|c";
        QTest::newRow("backslash") << "C:\\percorso\\file";
    }

    void specialTexts_shownAsStored() {
        QFETCH(QString, text);

        WindowFixture f;
        f.db.add(june10, 0, text);
        f.db.add(QDate(2003, 5, 1), 4, text);
        f.start();

        QCOMPARE(f.rowTexts(0), QStringList{text});
        f.clickNode(storedNode);
        QCOMPARE(f.rowTexts(3), (QStringList{text, text}));
        f.clickNode(editingNode);
        QCOMPARE(f.rowTexts(3), (QStringList{text, text}));
        f.clickNode(expiredNode);
        QCOMPARE(f.rowTexts(3), QStringList{text});
        f.clickHeader(1);
        QCOMPARE(f.rowTexts(3), QStringList{text});
        f.openList(QStringLiteral("01/05/2003"));
        QCOMPARE(f.rowTexts(1), QStringList{text});
    }

    void largeBook_pagedInOrder_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("byNextRepetition");
        QTest::addColumn<bool>("descending");

        QTest::newRow("stored, ascending") << storedNode << 0 << false << false;
        QTest::newRow("stored, descending") << storedNode << 1 << false << true;
        QTest::newRow("stored, ascending again") << storedNode << 2 << false << false;
        QTest::newRow("editing, descending") << editingNode << 1 << false << true;
        QTest::newRow("expired, by next repetition") << expiredNode << 0 << true << false;
        QTest::newRow("expired, by due date descending") << expiredNode << 1 << false << true;
        QTest::newRow("expired, by due date ascending") << expiredNode << 2 << false << false;
        QTest::newRow("expired, by due date descending again") << expiredNode << 3 << false << true;
    }

    void largeBook_pagedInOrder() {
        QFETCH(QString, node);
        QFETCH(int, clicks);
        QFETCH(bool, byNextRepetition);
        QFETCH(bool, descending);

        const std::vector<Event> book = largeBook();
        WindowFixture f;
        f.addBeforeStart(book);
        f.start();
        f.openList(node);
        for (int click = 0; click < clicks; ++click)
            f.clickHeader(1);
        QCOMPARE(arrows(f), descending ? descendingArrows : ascendingArrows);

        // The order the list must have, worked out here from the events stored.
        std::vector<Event> expected;
        for (const Event& e : book)
            if (node != expiredNode || e.nextRepetition() < june10)
                expected.push_back(e);
        std::sort(expected.begin(), expected.end(), [byNextRepetition](const Event& a, const Event& b) {
            const QDate keyA = byNextRepetition ? a.nextRepetition() : a.due;
            const QDate keyB = byNextRepetition ? b.nextRepetition() : b.due;
            return keyA != keyB ? keyA < keyB : a.id < b.id;
        });
        if (descending)
            std::reverse(expected.begin(), expected.end());
        QVERIFY(expected.size() > 1000);

        const QAbstractItemModel* model = f.list()->model();
        const int count = static_cast<int>(expected.size());
        QCOMPARE(model->rowCount(), count);
        for (int row : {0, 1, 2, count / 2})
            QCOMPARE(cells(model, row), bookRow(expected[std::size_t(row)]));

        f.list()->scrollToBottom();
        QCoreApplication::processEvents();
        const QRect lastRow = f.list()->visualRect(model->index(count - 1, 3));
        QVERIFY(f.list()->viewport()->rect().intersects(lastRow));
        for (int row : {count - 3, count - 2, count - 1})
            QCOMPARE(cells(model, row), bookRow(expected[std::size_t(row)]));

        // Every row once, across every page.
        QStringList ids;
        for (const Event& e : expected)
            ids << QString::number(e.id);
        QCOMPARE(f.rowTexts(0), ids);
        QVERIFY(f.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestListViews)
#include "test_list_views.moc"
