#include "support/window_fixture.h"
#include "ui/main_window/caption_label.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/index_tree.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <algorithm>

using vant::Frmsca;
using vant::test::WindowFixture;

namespace {

const QString aggiorna = QStringLiteral("Aggiorna Lista Eventi");
const QString odierni = QStringLiteral("Lista Eventi Odierni");
const QString memorizzati = QStringLiteral("Lista Eventi Memorizzati");
const QString perData = QStringLiteral("Lista Eventi per Data");
const QString scaduti = QStringLiteral("Lista Eventi Scaduti");

struct Seed {
    QDate due;
    const char* shown;
    int rip;
    const char* info;
};

// Stored in this order, so the IDs run 1 to 6 and not in date order. Today is 10 June 2003.
const Seed seeds[] = {
    {QDate(2003, 7, 20), "20/07/2003", 30, "Affitto"},
    {QDate(2003, 3, 5), "05/03/2003", 0, "Bollo auto"},
    {QDate(2003, 6, 9), "09/06/2003", 7, "Dentista"}, // next on 16 June: not expired
    {QDate(2003, 5, 3), "03/05/2003", 7, "Canone"},   // next on 10 May: expired
    {QDate(2004, 1, 1), "01/01/2004", 365, "Estintore"},
    {QDate(2003, 5, 1), "01/05/2003", 30, "Frigorifero"}, // next on 31 May: expired
};
const QList<int> allByDate{2, 6, 4, 3, 1, 5};
const QList<int> expiredByDate{2, 6, 4};

void addSeeds(WindowFixture& f) {
    for (const Seed& seed : seeds)
        f.db.add(seed.due, seed.rip, QString::fromLatin1(seed.info));
}

QList<int> reversed(QList<int> ids) {
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// The four-column rows of these IDs, one "ID|scadenza|rip|info" text each.
QStringList eventRows(const QList<int>& ids) {
    QStringList rows;
    for (int id : ids) {
        const Seed& seed = seeds[id - 1];
        rows << QStringLiteral("%1|%2|%3|%4").arg(id).arg(QLatin1String(seed.shown)).arg(seed.rip).arg(seed.info);
    }
    return rows;
}

QList<int> idsFor(const QString& node) {
    return node == scaduti ? expiredByDate : allByDate;
}

// What the list shows, read through the view's model: one row a text, cells joined by "|".
QStringList shownRows(Frmsca& w) {
    const QAbstractItemModel* model = w.lsteve->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The image number of each header, as stored.
QList<int> headerImages(Frmsca& w) {
    QList<int> images;
    for (const vant::ListHeader& header : w.lsteve->listModel().headers())
        images << header.image;
    return images;
}

// The image number that each header shows: 0 for none, -1 for a picture that is no arrow.
QList<int> shownHeaderImages(Frmsca& w) {
    const QAbstractItemModel* model = w.lsteve->model();
    QList<int> images;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QVariant decoration = model->headerData(column, Qt::Horizontal, Qt::DecorationRole);
        int number = decoration.isNull() ? 0 : -1;
        for (int arrow : {1, 2})
            if (!decoration.isNull() && qvariant_cast<QIcon>(decoration).cacheKey() == w.imgl.image(arrow).cacheKey())
                number = arrow;
        images << number;
    }
    return images;
}

QList<Qt::Alignment> headerAlignments(Frmsca& w) {
    const QAbstractItemModel* model = w.lsteve->model();
    QList<Qt::Alignment> alignments;
    for (int column = 0; column < model->columnCount(); ++column)
        alignments << (qvariant_cast<Qt::Alignment>(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)) &
                       Qt::AlignHorizontal_Mask);
    return alignments;
}

QList<int> sectionSizes(Frmsca& w) {
    QList<int> sizes;
    for (int column = 0; column < w.lsteve->header()->count(); ++column)
        sizes << w.lsteve->header()->sectionSize(column);
    return sizes;
}

// Everything a click that must change nothing could change.
struct ListState {
    QStringList headers;
    QList<int> images;
    QStringList rows;
    QString caption;
    QString ordine;
};

ListState state(WindowFixture& f) {
    Frmsca& w = f.window();
    return {f.headerTexts(), headerImages(w), shownRows(w), w.lblint->caption(), w.ordine_scadenza};
}

void compareStates(const ListState& actual, const ListState& expected) {
    QCOMPARE(actual.headers, expected.headers);
    QCOMPARE(actual.images, expected.images);
    QCOMPARE(actual.rows, expected.rows);
    QCOMPARE(actual.caption, expected.caption);
    QCOMPARE(actual.ordine, expected.ordine);
}

void compareArrow(Frmsca& w, int arrow) {
    const QList<int> expected{0, arrow, 0, 0};
    QCOMPARE(headerImages(w), expected);
    QCOMPARE(shownHeaderImages(w), expected);
}

void addFullListNodes() {
    QTest::addColumn<QString>("node");
    QTest::newRow("as") << aggiorna;
    QTest::newRow("lsm") << memorizzati;
    QTest::newRow("lss") << scaduti;
}

} // namespace

class TestListViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fourColumnLayout_data();
    void fourColumnLayout();
    void fullList_data();
    void fullList();
    void dateNode_data();
    void dateNode();
    void expired_data();
    void expired();
    void sortToggles_data();
    void sortToggles();
    void sortIgnored_data();
    void sortIgnored();
    void viewRestartsAscending_data();
    void viewRestartsAscending();
    void sortKeepsUserWidths_data();
    void sortKeepsUserWidths();
    void sortOnEmptyTable_data();
    void sortOnEmptyTable();
    void nodeClickRunsView_data();
    void nodeClickRunsView();
    void folderClickOnlyUnfolds();
};

void TestListViews::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

void TestListViews::fourColumnLayout_data() {
    addFullListNodes();
}

void TestListViews::fourColumnLayout() {
    QFETCH(QString, node);
    WindowFixture f;
    addSeeds(f);
    Frmsca& w = f.start();
    f.clickNode(node);

    QCOMPARE(f.headerTexts(), (QStringList{QString(), "Scadenza", "Rip.", "Evento"}));
    QCOMPARE(sectionSizes(w), (QList<int>{0, 70, 40, 466}));
    QCOMPARE(headerAlignments(w),
             (QList<Qt::Alignment>{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft}));
    compareArrow(w, 1);

    // The ID column takes no pixel: the due date starts at the left edge.
    const QModelIndex first = w.lsteve->model()->index(0, 0);
    QVERIFY(first.isValid());
    QCOMPARE(w.lsteve->visualRect(first).width(), 0);
    QCOMPARE(w.lsteve->visualRect(first.siblingAtColumn(1)).x(), 0);
    QCOMPARE(w.lsteve->header()->sectionViewportPosition(1), 0);
}

void TestListViews::fullList_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<bool>>("enabled"); // Salva, Elimina, Stampa
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("focus");

    const QList<bool> editing{true, true, false};
    const QList<bool> printing{false, false, true};
    for (bool empty : {false, true}) {
        const char* suffix = empty ? ", empty table" : "";
        QTest::addRow("as%s", suffix) << aggiorna << empty << aggiorna << editing << int(Frmsca::Salva)
                                      << QStringLiteral("txtscad");
        QTest::addRow("lsm%s", suffix) << memorizzati << empty << memorizzati << printing << int(Frmsca::Stampa)
                                       << QStringLiteral("indice");
        QTest::addRow("lss%s", suffix) << scaduti << empty << scaduti << printing << int(Frmsca::Stampa)
                                       << QStringLiteral("indice");
    }
}

void TestListViews::fullList() {
    QFETCH(QString, node);
    QFETCH(bool, empty);
    QFETCH(QString, title);
    QFETCH(QList<bool>, enabled);
    QFETCH(int, defaultButton);
    QFETCH(QString, focus);

    WindowFixture f;
    if (!empty)
        addSeeds(f);
    Frmsca& w = f.start();
    const QStringList expected = empty ? QStringList() : eventRows(idsFor(node));

    // The second run must give the same list, not one more.
    for (int run = 0; run < 2; ++run) {
        f.clickNode(node);
        QCOMPARE(f.headerTexts(), (QStringList{QString(), "Scadenza", "Rip.", "Evento"}));
        if (node == scaduti)
            QCOMPARE(sorted(shownRows(w)), sorted(expected));
        else
            QCOMPARE(shownRows(w), expected);
        QCOMPARE(w.lblint->caption(), title);
        QCOMPARE(w.ordine_scadenza, QStringLiteral("ASC;"));
        for (int button : {Frmsca::Salva, Frmsca::Elimina, Frmsca::Stampa})
            QCOMPARE(w.pulsanti[button]->isEnabled(), enabled.at(button));
        for (int button = 0; button < 5; ++button)
            QCOMPARE(w.pulsanti[button]->isDefault(), button == defaultButton);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }
}

void TestListViews::dateNode_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("5 March") << "05/03/2003" << QStringList{"0|Bollo auto", "15|Gas"};
    QTest::newRow("3 May") << "03/05/2003" << QStringList{"7|Canone"};
}

void TestListViews::dateNode() {
    QFETCH(QString, node);
    QFETCH(QStringList, rows);

    WindowFixture f;
    addSeeds(f);
    f.db.add(QDate(2003, 3, 5), 15, QStringLiteral("Gas"));
    Frmsca& w = f.start();
    // A descending sort first, which the date view must leave alone.
    f.clickNode(memorizzati);
    f.clickHeader(1);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));
    f.clickNode(perData);
    f.clickNode(node);

    QCOMPARE(f.selectedTag(), QStringLiteral("ls"));
    QCOMPARE(f.headerTexts(), (QStringList{"Rip.", "Evento"}));
    QCOMPARE(sectionSizes(w), (QList<int>{40, 466}));
    QCOMPARE(headerAlignments(w), (QList<Qt::Alignment>{Qt::AlignLeft, Qt::AlignLeft}));
    QCOMPARE(headerImages(w), (QList<int>{0, 0}));
    QCOMPARE(shownHeaderImages(w), (QList<int>{0, 0}));
    QCOMPARE(sorted(shownRows(w)), rows);
    QCOMPARE(w.lblint->caption(), "Lista Eventi Scadenti il " + node);
    QVERIFY(!w.pulsanti[Frmsca::Salva]->isEnabled());
    QVERIFY(!w.pulsanti[Frmsca::Elimina]->isEnabled());
    QVERIFY(w.pulsanti[Frmsca::Stampa]->isEnabled());
    QVERIFY(w.pulsanti[Frmsca::Stampa]->isDefault());
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));
}

void TestListViews::expired_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<int>("rip");
    QTest::addColumn<bool>("listed");
    QTest::newRow("due yesterday, no repeat") << QDate(2003, 6, 9) << 0 << true;
    QTest::newRow("due yesterday, next today") << QDate(2003, 6, 9) << 1 << false;
    QTest::newRow("1 June, next in July") << QDate(2003, 6, 1) << 30 << false;
    QTest::newRow("1 May, next on 31 May") << QDate(2003, 5, 1) << 30 << true;
    QTest::newRow("1 May, next yesterday") << QDate(2003, 5, 1) << 39 << true;
    QTest::newRow("due today") << QDate(2003, 6, 10) << 0 << false;
}

void TestListViews::expired() {
    QFETCH(QDate, due);
    QFETCH(int, rip);
    QFETCH(bool, listed);

    WindowFixture f;
    f.db.add(due, rip, QStringLiteral("Evento"));
    f.start();
    f.clickNode(scaduti);
    QCOMPARE(f.rowTexts(3), listed ? QStringList{"Evento"} : QStringList());
    QCOMPARE(f.window().lblint->caption(), scaduti);
}

void TestListViews::sortToggles_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("column");
    for (const QString& node : {aggiorna, memorizzati, scaduti})
        for (int column : {1, 2, 3})
            QTest::addRow("%s, column %d", qPrintable(node), column) << node << column;
}

void TestListViews::sortToggles() {
    QFETCH(QString, node);
    QFETCH(int, column);

    WindowFixture f;
    addSeeds(f);
    Frmsca& w = f.start();
    f.clickNode(node);
    const QList<int> ids = idsFor(node);

    f.clickHeader(column);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));
    compareArrow(w, 2);
    QCOMPARE(shownRows(w), eventRows(reversed(ids)));

    f.clickHeader(column);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("ASC;"));
    compareArrow(w, 1);
    QCOMPARE(shownRows(w), eventRows(ids));
    QCOMPARE(w.lblint->caption(), node);
}

void TestListViews::sortIgnored_data() {
    QTest::addColumn<QString>("view");
    QTest::newRow("today") << "today";
    QTest::newRow("date") << "date";
    QTest::newRow("folder selected") << "folder";
}

void TestListViews::sortIgnored() {
    QFETCH(QString, view);

    WindowFixture f;
    addSeeds(f);
    f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
    Frmsca& w = f.start();
    f.clickNode(memorizzati);
    f.clickHeader(1);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));
    if (view == u"today") {
        f.clickNode(odierni);
    } else {
        f.clickNode(perData);
        if (view == u"date")
            f.clickNode(QStringLiteral("05/03/2003"));
    }
    QVERIFY(w.lsteve->model()->rowCount() > 0);

    const ListState before = state(f);
    f.clickHeader(w.lsteve->header()->count() - 1);
    compareStates(state(f), before);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));
}

void TestListViews::viewRestartsAscending_data() {
    QTest::addColumn<QString>("sortedNode");
    QTest::addColumn<QString>("node");
    QTest::newRow("as again") << aggiorna << aggiorna;
    QTest::newRow("lsm again") << memorizzati << memorizzati;
    QTest::newRow("lss again") << scaduti << scaduti;
    QTest::newRow("lsm, then lss") << memorizzati << scaduti;
    QTest::newRow("lss, then as") << scaduti << aggiorna;
}

void TestListViews::viewRestartsAscending() {
    QFETCH(QString, sortedNode);
    QFETCH(QString, node);

    WindowFixture f;
    addSeeds(f);
    Frmsca& w = f.start();
    f.clickNode(sortedNode);
    f.clickHeader(1);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));

    f.clickNode(node);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("ASC;"));
    compareArrow(w, 1);
    const QStringList expected = eventRows(idsFor(node));
    if (node == scaduti)
        QCOMPARE(sorted(shownRows(w)), sorted(expected));
    else
        QCOMPARE(shownRows(w), expected);
}

void TestListViews::sortKeepsUserWidths_data() {
    addFullListNodes();
}

void TestListViews::sortKeepsUserWidths() {
    QFETCH(QString, node);

    WindowFixture f;
    addSeeds(f);
    Frmsca& w = f.start();
    f.clickNode(node);
    QHeaderView* header = w.lsteve->header();
    header->resizeSection(1, 100);
    header->resizeSection(2, 55);
    header->resizeSection(3, 300);
    const QList<int> widths{0, 100, 55, 300};

    f.clickHeader(3);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));
    QCOMPARE(sectionSizes(w), widths);
    f.clickHeader(1);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("ASC;"));
    QCOMPARE(sectionSizes(w), widths);
}

void TestListViews::sortOnEmptyTable_data() {
    addFullListNodes();
}

void TestListViews::sortOnEmptyTable() {
    QFETCH(QString, node);

    WindowFixture f;
    Frmsca& w = f.start();
    f.clickNode(node);

    f.clickHeader(1);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("DESC;"));
    compareArrow(w, 2);
    QCOMPARE(w.lsteve->model()->rowCount(), 0);
    QCOMPARE(f.headerTexts().size(), 4);

    f.clickHeader(1);
    QCOMPARE(w.ordine_scadenza, QStringLiteral("ASC;"));
    compareArrow(w, 1);
    QCOMPARE(w.lsteve->model()->rowCount(), 0);
}

void TestListViews::nodeClickRunsView_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QDate>("newDue");
    QTest::addColumn<int>("newRip");
    QTest::addColumn<int>("infoColumn");

    QTest::newRow("as") << aggiorna << "as" << aggiorna << QDate(2003, 8, 1) << 0 << 3;
    QTest::newRow("so") << odierni << "so"
                        << "Lista Eventi Odierni - 10 giugno 2003" << QDate(2003, 6, 10) << 0 << 0;
    QTest::newRow("lsm") << memorizzati << "lsm" << memorizzati << QDate(2003, 8, 1) << 0 << 3;
    QTest::newRow("lss") << scaduti << "lss" << scaduti << QDate(2003, 6, 1) << 0 << 3;
    QTest::newRow("ls") << "05/03/2003"
                        << "ls"
                        << "Lista Eventi Scadenti il 05/03/2003" << QDate(2003, 3, 5) << 3 << 1;
}

void TestListViews::nodeClickRunsView() {
    QFETCH(QString, node);
    QFETCH(QString, tag);
    QFETCH(QString, title);
    QFETCH(QDate, newDue);
    QFETCH(int, newRip);
    QFETCH(int, infoColumn);

    WindowFixture f;
    addSeeds(f);
    Frmsca& w = f.start();
    if (tag == u"ls")
        f.clickNode(perData);
    f.clickNode(node);
    QCOMPARE(f.selectedTag(), tag);
    QCOMPARE(w.lblint->caption(), title);
    const QStringList before = f.rowTexts(infoColumn);
    QVERIFY(!before.contains(u"Nuovo"));

    // Added behind the window's back: only running the view again can show it.
    f.db.add(newDue, newRip, QStringLiteral("Nuovo"));
    f.clickNode(node);
    QCOMPARE(f.selectedTag(), tag);
    QCOMPARE(w.lblint->caption(), title);
    QCOMPARE(f.rowTexts(infoColumn).size(), before.size() + 1);
    QVERIFY(f.rowTexts(infoColumn).contains(u"Nuovo"));
}

void TestListViews::folderClickOnlyUnfolds() {
    WindowFixture f;
    addSeeds(f);
    f.start();
    f.clickNode(memorizzati);
    QTreeWidgetItem* folder = f.node(perData);
    QVERIFY(folder);
    QVERIFY(!folder->isExpanded());
    const ListState before = state(f);

    f.clickNode(perData);
    QVERIFY(folder->isExpanded());
    compareStates(state(f), before);

    f.clickNode(perData);
    QVERIFY(folder->isExpanded());
    compareStates(state(f), before);
}

QTEST_MAIN(TestListViews)
#include "test_list_views.moc"
