// The main window: its controls and their design, the buttons and Enter, quitting, and the index
// of lists: its build, and how the mouse and the keys choose in it and move the focus.
#include "support/window_fixture.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>

using namespace vant;
using namespace vant::test;

namespace {

QStringList topLevelTexts(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QPoint nodeCentre(const WindowFixture& f, const QString& text) {
    return f.tree()->visualItemRect(f.node(text)).center();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    // --- layout and texts

    void control_atItsPlace_data() {
        // Pixels are the design's twips divided by 15.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Salva") << "pulsanti_0" << QRect(0, 0, 25, 25);
        QTest::newRow("Elimina") << "pulsanti_1" << QRect(32, 0, 25, 25);
        QTest::newRow("Stampa") << "pulsanti_2" << QRect(64, 0, 25, 25);
        QTest::newRow("Esci") << "pulsanti_3" << QRect(96, 0, 25, 25);
        QTest::newRow("About") << "pulsanti_4" << QRect(128, 0, 25, 25);
        QTest::newRow("lblint") << "lblint" << QRect(160, 0, 569, 25);
        QTest::newRow("indice") << "indice" << QRect(0, 32, 153, 409);
        QTest::newRow("lblsca 2") << "lblsca_2" << QRect(160, 32, 57, 17);
        QTest::newRow("txtscad") << "txtscad" << QRect(208, 32, 81, 21);
        QTest::newRow("lblsca 0") << "lblsca_0" << QRect(304, 32, 81, 17);
        QTest::newRow("txtrip") << "txtrip" << QRect(384, 32, 33, 21);
        // Where the caption "gg." stood: the unit of the interval, as tall as its box.
        QTest::newRow("repeatUnit") << "repeatUnit" << QRect(424, 32, 60, 21);
        QTest::newRow("lblsca 8") << "lblsca_8" << QRect(160, 56, 41, 17);
        QTest::newRow("txtinfo") << "txtinfo" << QRect(208, 56, 513, 49);
        QTest::newRow("lsteve") << "lsteve" << QRect(152, 112, 569, 329);
    }

    void control_atItsPlace() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        WindowFixture f;
        MainWindow& w = f.start();
        QWidget* widget = control(w, name);
        // Its place in the window, whichever widget of the window holds it.
        const auto place = [&w, widget] { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };
        QCOMPARE(place(), geometry);
        QVERIFY(widget->isVisible());
        QVERIFY(!widget->accessibleName().isEmpty());
        // Nothing moves or grows with the window.
        w.resize(1000, 700);
        QCoreApplication::processEvents();
        QCOMPARE(place(), geometry);
    }

    void window_beforeStartUp_showsItsDesign() {
        WindowFixture f;
        MainWindow w(f.store, f.clock, f.messages, f.printer);
        QCOMPARE(w.objectName(), QStringLiteral("frmsca"));
        QCOMPARE(w.size(), QSize(728, 447));
        QCOMPARE(w.windowTitle(), mainTitle);
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.font().pointSizeF(), 8.25);
        QVERIFY(!w.font().bold());
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            QCOMPARE(w.font().family(), QStringLiteral("Tahoma"));

        auto* title = w.findChild<QLabel*>(QStringLiteral("lblint"));
        QVERIFY(title->text().isEmpty());
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pointSizeF(), 8.25);

        QVERIFY(w.findChild<QLineEdit*>(QStringLiteral("txtscad"))->text().isEmpty());
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("txtrip"))->text(), QStringLiteral("0"));
        QVERIFY(w.findChild<QLineEdit*>(QStringLiteral("txtinfo"))->text().isEmpty());
        QCOMPARE(w.findChild<QTreeWidget*>(QStringLiteral("indice"))->topLevelItemCount(), 0);
        QCOMPARE(w.findChild<QTreeWidget*>(QStringLiteral("indice"))->font().pointSizeF(), 8.25);
        QCOMPARE(w.findChild<QTableView*>(QStringLiteral("lsteve"))->model()->columnCount(), 0);
    }

    void buttons_showPictureAndTooltip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Salva") << "pulsanti_0"
                               << "Salva"
                               << "Salva (Ctrl+S)" << false;
        QTest::newRow("Elimina") << "pulsanti_1"
                                 << "Elimina"
                                 << "Elimina (Ctrl+D)" << false;
        QTest::newRow("Stampa") << "pulsanti_2"
                                << "Stampa"
                                << "Stampa (Ctrl+P)" << false;
        QTest::newRow("Esci") << "pulsanti_3"
                              << "Esci"
                              << "Esci (Ctrl+Q)" << true;
        QTest::newRow("About") << "pulsanti_4"
                               << "About"
                               << "About (F1)" << true;
    }

    void buttons_showPictureAndTooltip() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(bool, enabled);
        WindowFixture f;
        MainWindow w(f.store, f.clock, f.messages, f.printer);
        auto* button = w.findChild<QPushButton*>(name);
        QVERIFY(button);
        // The tooltip tells the keys too; a screen reader names the button by its plain text.
        QCOMPARE(button->toolTip(), tooltip);
        QCOMPARE(button->accessibleName(), text);
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->iconSize(), QSize(16, 16));
        QCOMPARE(button->isEnabled(), enabled);
        QVERIFY(!button->isDefault());
    }

    void panelLabels_areTheThreeCaptions() {
        WindowFixture f;
        MainWindow w(f.store, f.clock, f.messages, f.printer);
        QStringList labels;
        for (const QLabel* label : w.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^lblsca_"))))
            labels << label->objectName() + QLatin1Char('=') + label->text();
        labels.sort();
        QCOMPARE(labels, (QStringList{"lblsca_0=Da ripetere ogni", "lblsca_2=Scadenza", "lblsca_8=Evento"}));
        // The boxes are named after their captions for a screen reader.
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("txtscad"))->accessibleName(), QStringLiteral("Scadenza"));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("txtrip"))->accessibleName(),
                 QStringLiteral("Da ripetere ogni"));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("txtinfo"))->accessibleName(), QStringLiteral("Evento"));
    }

    // --- image sizes

    void indexImages_areFoldersAtTheirOwnSize() {
        WindowFixture f;
        f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo"));
        f.start();
        // A picture of one size only, so that no view scales it.
        const QList<QSize> folderSize{QSize(16, 16)};
        const QImage closed = f.node(editingNode)->icon(0).pixmap(16, 16).toImage();
        for (const QString& text : {editingNode, todayNode, storedNode, expiredNode}) {
            const QIcon icon = f.node(text)->icon(0);
            QVERIFY2(!icon.isNull(), qPrintable(text));
            QCOMPARE(icon.availableSizes(), folderSize);
            QCOMPARE(icon.pixmap(16, 16).toImage(), closed);
        }
        // The group of dates has the open folder; the dates have no picture.
        const QIcon open = f.node(byDateNode)->icon(0);
        QCOMPARE(open.availableSizes(), folderSize);
        QVERIFY(open.pixmap(16, 16).toImage() != closed);
        QVERIFY(f.node(QStringLiteral("05/03/2003"))->icon(0).isNull());
    }

    void headerArrows_showTheSortDirection_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("headerClicks");
        QTest::addColumn<QStringList>("arrows");
        const QStringList ascending{"none", "down", "none", "none"};
        const QStringList descending{"none", "up", "none", "none"};
        QTest::newRow("editing list") << editingNode << 0 << ascending;
        QTest::newRow("editing list sorted once") << editingNode << 1 << descending;
        QTest::newRow("stored list") << storedNode << 0 << ascending;
        QTest::newRow("stored list sorted once") << storedNode << 1 << descending;
        QTest::newRow("stored list sorted twice") << storedNode << 2 << ascending;
        QTest::newRow("expired list sorted once") << expiredNode << 1 << descending;
        QTest::newRow("today's list") << todayNode << 1 << QStringList{"none"};
        QTest::newRow("list of a date") << QStringLiteral("05/03/2003") << 1 << QStringList{"none", "none"};
    }

    void headerArrows_showTheSortDirection() {
        QFETCH(QString, node);
        QFETCH(int, headerClicks);
        QFETCH(QStringList, arrows);
        WindowFixture f;
        f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo"));
        f.start();
        f.openList(node);
        for (int i = 0; i < headerClicks; ++i)
            f.clickHeader(int(arrows.size()) - 1);
        QStringList shown;
        for (int column = 0; column < arrows.size(); ++column)
            shown << f.headerArrow(column);
        QCOMPARE(shown, arrows);
        if (arrows.contains(QStringLiteral("down")) || arrows.contains(QStringLiteral("up"))) {
            const QIcon arrow = f.list()->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
            QCOMPARE(arrow.availableSizes(), QList<QSize>{QSize(10, 10)});
        }
        QVERIFY(f.messages.shown.isEmpty());
    }

    // --- tab order, buttons, Enter

    void tabOrder_treePanelButtonsList_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QStringList>("visited");
        // A disabled button takes no focus.
        QTest::newRow("editing list") << editingNode
                                      << QStringList{"txtscad",    "txtrip",     "repeatUnit", "txtinfo",
                                                     "pulsanti_0", "pulsanti_1", "pulsanti_3", "pulsanti_4",
                                                     "lsteve",     "indice",     "txtscad"};
        QTest::newRow("stored list") << storedNode
                                     << QStringList{"txtscad",    "txtrip",     "repeatUnit", "txtinfo", "pulsanti_2",
                                                    "pulsanti_3", "pulsanti_4", "lsteve",     "indice",  "txtscad"};
    }

    void tabOrder_treePanelButtonsList() {
        QFETCH(QString, node);
        QFETCH(QStringList, visited);
        WindowFixture f;
        f.start();
        f.clickNode(node);
        f.tree()->setFocus();
        QStringList names;
        for (qsizetype i = 0; i < visited.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names << focusName();
        }
        QCOMPARE(names, visited);
        // Backwards from the tree comes the list.
        f.tree()->setFocus();
        QTest::keyClick(f.tree(), Qt::Key_Backtab);
        QCOMPARE(focusName(), QStringLiteral("lsteve"));
    }

    void buttons_enabledAndDefaultByList_data() {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QString>("defaultButton");
        QTest::newRow("after start-up") << QStringList{} << QStringList{"pulsanti_2", "pulsanti_3", "pulsanti_4"}
                                        << "pulsanti_2";
        QTest::newRow("editing list") << QStringList{editingNode}
                                      << QStringList{"pulsanti_0", "pulsanti_1", "pulsanti_3", "pulsanti_4"}
                                      << "pulsanti_0";
        QTest::newRow("stored list after the editing list")
            << QStringList{editingNode, storedNode} << QStringList{"pulsanti_2", "pulsanti_3", "pulsanti_4"}
            << "pulsanti_2";
        QTest::newRow("list of a date") << QStringList{byDateNode, "05/03/2003"}
                                        << QStringList{"pulsanti_2", "pulsanti_3", "pulsanti_4"} << "pulsanti_2";
        QTest::newRow("expired list") << QStringList{expiredNode}
                                      << QStringList{"pulsanti_2", "pulsanti_3", "pulsanti_4"} << "pulsanti_2";
        // The group of dates shows no list: the buttons stay as the last list left them.
        QTest::newRow("group of dates after the editing list")
            << QStringList{editingNode, byDateNode}
            << QStringList{"pulsanti_0", "pulsanti_1", "pulsanti_3", "pulsanti_4"} << "pulsanti_0";
    }

    void buttons_enabledAndDefaultByList() {
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, enabled);
        QFETCH(QString, defaultButton);
        WindowFixture f;
        f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo"));
        f.start();
        for (const QString& node : nodes)
            f.clickNode(node);
        QCOMPARE(f.enabledButtons(), enabled);
        QCOMPARE(f.defaultButton(), defaultButton);
    }

    void clearEditPanel_blanksPanelAndDisablesThreeButtons() {
        WindowFixture f;
        f.db.add(QDate(2004, 1, 15), 3, QStringLiteral("Gennaio"));
        MainWindow& w = f.start();
        f.clickNode(editingNode);
        f.fill(QStringLiteral("01/01/2030"), QStringLiteral("5"), QStringLiteral("x"));
        w.clearEditPanel();
        QVERIFY(f.dueDateBox()->text().isEmpty());
        QVERIFY(f.repeatBox()->text().isEmpty());
        QVERIFY(f.textBox()->text().isEmpty());
        QCOMPARE(f.enabledButtons(), (QStringList{"pulsanti_3", "pulsanti_4"}));
        QCOMPARE(f.defaultButton(), QStringLiteral("<none>"));
        // The list and its title stay.
        QCOMPARE(f.title()->text(), editingNode);
        QCOMPARE(f.eventTexts(), QStringList{QStringLiteral("Gennaio")});
    }

    void enter_pressesTheFocusedOrDefaultButton_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("printDialogs");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("aboutBoxes");
        const QStringList none;
        QTest::newRow("due date box, Stampa default") << storedNode << "txtscad" << 1 << none << 0;
        QTest::newRow("interval box, Stampa default") << storedNode << "txtrip" << 1 << none << 0;
        QTest::newRow("text box, Stampa default") << storedNode << "txtinfo" << 1 << none << 0;
        QTest::newRow("list, Stampa default") << storedNode << "lsteve" << 1 << none << 0;
        QTest::newRow("focused About, not the default") << storedNode << "pulsanti_4" << 0 << none << 1;
        QTest::newRow("text box, Salva default") << editingNode << "txtinfo" << 0 << QStringList{badDateMessage} << 0;
        QTest::newRow("index, Stampa default") << storedNode << "indice" << 1 << none << 0;
    }

    void enter_pressesTheFocusedOrDefaultButton() {
        QFETCH(QString, node);
        QFETCH(QString, focus);
        QFETCH(int, printDialogs);
        QFETCH(QStringList, messages);
        QFETCH(int, aboutBoxes);
        WindowFixture f;
        f.printer.acceptDialog = false;
        MainWindow& w = f.start();
        f.clickNode(node);
        QWidget* target = control(w, focus);
        target->setFocus();
        QCOMPARE(focusName(), focus);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(f.printer.dialogs, printDialogs);
        QCOMPARE(f.messageTexts(), messages);
        const QList<QWidget*> boxes = visibleAboutBoxes();
        QCOMPARE(boxes.size(), aboutBoxes);
        for (QWidget* box : boxes)
            box->close();
        processDeferredDeletes();
    }

    // --- Esci

    void quitting_data() {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("storeOpenAfter");
        QTest::newRow("Esci closes the book, then the window") << true << false;
        QTest::newRow("the frame closes only the window") << false << true;
    }

    void quitting() {
        QFETCH(bool, byButton);
        QFETCH(bool, storeOpenAfter);
        WindowFixture f;
        MainWindow& w = f.start();
        QSignalSpy fatal(&w, &MainWindow::fatalError);
        if (byButton)
            f.click(Esci);
        else
            QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QCOMPARE(f.store.isOpen(), storeOpenAfter);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(fatal.count(), 0);
    }

    // --- the index: its build and what a choice shows

    void index_datesLatestFirstDayFirstFolded_data() {
        QTest::addColumn<QList<QDate>>("dues");
        QTest::addColumn<QStringList>("nodes");
        QTest::newRow("empty table") << QList<QDate>{} << QStringList{};
        QTest::newRow("three on one day and one later")
            << QList<QDate>{{2003, 2, 1}, {2003, 2, 1}, {2004, 1, 15}, {2003, 2, 1}}
            << QStringList{"15/01/2004", "01/02/2003"};
        QTest::newRow("day of 12 or less shows day first") << QList<QDate>{{2003, 12, 5}} << QStringList{"05/12/2003"};
        QTest::newRow("across years and months")
            << QList<QDate>{{2002, 12, 31}, {2003, 1, 1}, {2003, 11, 2}, {2003, 2, 11}}
            << QStringList{"02/11/2003", "11/02/2003", "01/01/2003", "31/12/2002"};
    }

    void index_datesLatestFirstDayFirstFolded() {
        QFETCH(QList<QDate>, dues);
        QFETCH(QStringList, nodes);
        WindowFixture f;
        for (const QDate& due : dues)
            f.db.add(due, 0, QStringLiteral("e"));
        f.start();
        QCOMPARE(topLevelTexts(f.tree()), (QStringList{editingNode, todayNode, storedNode, byDateNode, expiredNode}));
        for (int i = 0; i < f.tree()->topLevelItemCount(); ++i)
            if (f.tree()->topLevelItem(i)->text(0) != byDateNode)
                QCOMPARE(f.tree()->topLevelItem(i)->childCount(), 0);
        QTreeWidgetItem* byDate = f.node(byDateNode);
        QCOMPARE(f.dateNodes(), nodes);
        QVERIFY(!byDate->isExpanded());
        QCOMPARE(f.selectedNode(), todayNode);
    }

    void choosingANode_showsItsList_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("events");
        const QStringList allColumns{"", "Scadenza", "Rip.", "Evento"};
        QTest::newRow("Aggiorna Lista Eventi")
            << editingNode << editingNode << allColumns << QStringList{"Febbraio", "Oggi", "Gennaio"};
        QTest::newRow("Lista Eventi Odierni")
            << todayNode << todayTitle << QStringList{"Evento"} << QStringList{"Oggi"};
        QTest::newRow("Lista Eventi Memorizzati")
            << storedNode << storedNode << allColumns << QStringList{"Febbraio", "Oggi", "Gennaio"};
        QTest::newRow("a date") << "15/01/2004" << dateTitle("15/01/2004") << QStringList{"Rip.", "Evento"}
                                << QStringList{"Gennaio"};
        QTest::newRow("Lista Eventi Scaduti") << expiredNode << expiredNode << allColumns << QStringList{"Febbraio"};
    }

    void choosingANode_showsItsList() {
        QFETCH(QString, node);
        QFETCH(QString, title);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, events);
        WindowFixture f;
        f.db.add(QDate(2003, 2, 1), 0, QStringLiteral("Febbraio"));
        f.db.add(QDate(2004, 1, 15), 0, QStringLiteral("Gennaio"));
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
        f.start();
        // Another list first, so that the choice has something to change.
        f.clickNode(node == storedNode ? editingNode : storedNode);
        f.openList(node);
        QCOMPARE(f.selectedNode(), node);
        QCOMPARE(f.title()->text(), title);
        QCOMPARE(f.headerTexts(), headers);
        QCOMPARE(f.eventTexts(), events);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void clickOnTheSelectedNode_readsItsListAgain() {
        WindowFixture f;
        f.db.add(QDate(2004, 1, 15), 0, QStringLiteral("Gennaio"));
        f.start();
        f.clickNode(editingNode);
        f.db.add(QDate(2004, 2, 1), 0, QStringLiteral("Febbraio"));
        f.clickNode(editingNode);
        QCOMPARE(f.eventTexts(), (QStringList{"Gennaio", "Febbraio"}));
        QCOMPARE(f.selectedNode(), editingNode);
    }

    void groupOfDates_firstClickUnfoldsSecondDoesNothing_data() {
        QTest::addColumn<QList<QDate>>("dues");
        QTest::addColumn<int>("dateNodes");
        QTest::newRow("one date") << QList<QDate>{{2003, 6, 10}} << 1;
        QTest::newRow("empty table") << QList<QDate>{} << 0;
    }

    void groupOfDates_firstClickUnfoldsSecondDoesNothing() {
        QFETCH(QList<QDate>, dues);
        QFETCH(int, dateNodes);
        WindowFixture f;
        for (const QDate& due : dues)
            f.db.add(due, 0, QStringLiteral("Oggi"));
        f.start();
        QTreeWidgetItem* byDate = f.node(byDateNode);
        const QStringList before = f.rowTexts(0);
        for (int click = 1; click <= 2; ++click) {
            f.clickNode(byDateNode);
            QCOMPARE(byDate->childCount(), dateNodes);
            if (dateNodes > 0)
                QVERIFY(byDate->isExpanded());
            QCOMPARE(f.title()->text(), todayTitle);
            QCOMPARE(f.headerTexts(), QStringList{QStringLiteral("Evento")});
            QCOMPARE(f.rowTexts(0), before);
        }
        QVERIFY(f.messages.shown.isEmpty());
    }

    // --- the index under the mouse and the keys: the selected node is always the one whose list
    // is shown, or the group of dates, which shows none

    void mouse_selectsOnlyAChosenNode_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("events");
        const QString march5Title = dateTitle(QStringLiteral("05/03/2003"));
        const QStringList readAgain{"Marzo", "Marzo bis"};
        QTest::newRow("click on another node") << "click Scaduti" << expiredNode << expiredNode << readAgain;
        QTest::newRow("click on the selected node") << "click date"
                                                    << "05/03/2003" << march5Title << readAgain;
        QTest::newRow("Ctrl+click on the selected node keeps it") << "ctrl-click date"
                                                                  << "05/03/2003" << march5Title << readAgain;
        QTest::newRow("Ctrl+click on another node") << "ctrl-click Aggiorna" << editingNode << editingNode << readAgain;
        QTest::newRow("right click on another node")
            << "right-click Memorizzati" << storedNode << storedNode << readAgain;
        QTest::newRow("press on one node, release on another")
            << "drag Aggiorna to Scaduti" << editingNode << editingNode << readAgain;
        QTest::newRow("click below the nodes") << "click below"
                                               << "05/03/2003" << march5Title << QStringList{"Marzo"};
    }

    void mouse_selectsOnlyAChosenNode() {
        QFETCH(QString, gesture);
        QFETCH(QString, selected);
        QFETCH(QString, title);
        QFETCH(QStringList, events);
        WindowFixture f;
        f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo"));
        f.start();
        f.openList(QStringLiteral("05/03/2003"));
        QCOMPARE(f.selectedNode(), QStringLiteral("05/03/2003"));
        f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo bis"));

        QWidget* viewport = f.tree()->viewport();
        if (gesture == QLatin1String("click Scaduti")) {
            f.clickNode(expiredNode);
        } else if (gesture == QLatin1String("click date")) {
            f.clickNode(QStringLiteral("05/03/2003"));
        } else if (gesture == QLatin1String("ctrl-click date")) {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                              nodeCentre(f, QStringLiteral("05/03/2003")));
        } else if (gesture == QLatin1String("ctrl-click Aggiorna")) {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, nodeCentre(f, editingNode));
        } else if (gesture == QLatin1String("right-click Memorizzati")) {
            QTest::mouseClick(viewport, Qt::RightButton, {}, nodeCentre(f, storedNode));
        } else if (gesture == QLatin1String("drag Aggiorna to Scaduti")) {
            drag(viewport, nodeCentre(f, editingNode), nodeCentre(f, expiredNode));
        } else if (gesture == QLatin1String("click below")) {
            const QRect last = f.tree()->visualItemRect(f.node(expiredNode));
            const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
            QVERIFY(!f.tree()->itemAt(below));
            QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
        } else {
            QFAIL(qPrintable(gesture));
        }
        QCOMPARE(f.selectedNode(), selected);
        QCOMPARE(f.title()->text(), title);
        QCOMPARE(f.eventTexts(), events);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void keys_chooseNodes_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("datesUnfolded");
        const QStringList stored{"Marzo", "Nuovo"};
        QTest::newRow("Down") << QList<int>{Qt::Key_Down} << storedNode << storedNode << stored << false;
        QTest::newRow("Up") << QList<int>{Qt::Key_Up} << editingNode << editingNode << stored << false;
        QTest::newRow("End") << QList<int>{Qt::Key_End} << expiredNode << expiredNode << QStringList{"Marzo"} << false;
        QTest::newRow("Space reads the list again")
            << QList<int>{Qt::Key_Space} << todayNode << todayTitle << QStringList{"Nuovo"} << false;
        // A move onto the group unfolds it; it shows no list of its own.
        QTest::newRow("Down onto the group")
            << QList<int>{Qt::Key_Down, Qt::Key_Down} << byDateNode << storedNode << stored << true;
        QTest::newRow("Down onto a date") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << "05/03/2003"
                                          << dateTitle("05/03/2003") << QStringList{"Marzo"} << true;
        QTest::newRow("Space on the unfolded group does not fold it")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Space} << byDateNode << storedNode << stored << true;
        QTest::newRow("Left folds the group")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Left} << byDateNode << storedNode << stored << false;
        QTest::newRow("Space on the folded group unfolds it")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Space} << byDateNode << storedNode << stored
            << true;
    }

    void keys_chooseNodes() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, selected);
        QFETCH(QString, title);
        QFETCH(QStringList, events);
        QFETCH(bool, datesUnfolded);
        WindowFixture f;
        f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo"));
        f.start();
        QCOMPARE(focusName(), QStringLiteral("indice"));
        // Shown only by a list read after this.
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Nuovo"));
        for (int key : keys)
            QTest::keyClick(f.tree(), Qt::Key(key));
        QCOMPARE(f.selectedNode(), selected);
        QCOMPARE(f.title()->text(), title);
        QCOMPARE(f.eventTexts(), events);
        QCOMPARE(f.node(byDateNode)->isExpanded(), datesUnfolded);
        // No key here presses a button, though "Stampa" is the default.
        QCOMPARE(f.printer.dialogs, 0);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void indexKeys_showListsAndKeepTheFocus_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("buttons");
        const QStringList editingButtons{"pulsanti_0", "pulsanti_1", "pulsanti_3", "pulsanti_4"};
        const QStringList printButtons{"pulsanti_2", "pulsanti_3", "pulsanti_4"};
        QTest::newRow("Up onto the editing list")
            << QList<int>{Qt::Key_Up} << editingNode << "indice" << editingButtons;
        QTest::newRow("over the editing list and back")
            << QList<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Down} << storedNode << "indice" << printButtons;
        QTest::newRow("Up, then Space") << QList<int>{Qt::Key_Up, Qt::Key_Space} << editingNode << "txtscad"
                                        << editingButtons;
        QTest::newRow("Home") << QList<int>{Qt::Key_Home} << editingNode << "indice" << editingButtons;
        QTest::newRow("End, then Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << editingNode << "indice"
                                        << editingButtons;
        QTest::newRow("Space on the stored list")
            << QList<int>{Qt::Key_Down, Qt::Key_Space} << storedNode << "indice" << printButtons;
    }

    void indexKeys_showListsAndKeepTheFocus() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, title);
        QFETCH(QString, focus);
        QFETCH(QStringList, buttons);
        WindowFixture f;
        f.addDailyEvents(3);
        f.start();
        QCOMPARE(focusName(), QStringLiteral("indice"));
        for (int key : keys)
            QTest::keyClick(f.tree(), Qt::Key(key));
        QCOMPARE(f.title()->text(), title);
        QCOMPARE(f.selectedNode(), title);
        QCOMPARE(focusName(), focus);
        QCOMPARE(f.enabledButtons(), buttons);
        QCOMPARE(f.list()->model()->rowCount(), 3);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void indexClick_movesTheFocusToThePanel() {
        WindowFixture f;
        f.start();
        f.clickNode(editingNode);
        QCOMPARE(focusName(), QStringLiteral("txtscad"));
    }

    void indexEnter_pressesTheDefaultButton_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("printDialogs");
        QTest::addColumn<int>("added");
        QTest::newRow("editing list: Salva") << QList<int>{Qt::Key_Up} << QStringList{savedMessage} << 0 << 1;
        QTest::newRow("today's list: Stampa") << QList<int>{} << QStringList{} << 1 << 0;
        QTest::newRow("stored list: Stampa") << QList<int>{Qt::Key_Down} << QStringList{} << 1 << 0;
        QTest::newRow("the dates' group after the stored list: Stampa, the group stays folded")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Left} << QStringList{} << 1 << 0;
    }

    void indexEnter_pressesTheDefaultButton() {
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, messages);
        QFETCH(int, printDialogs);
        QFETCH(int, added);
        WindowFixture f;
        f.addDailyEvents(2);
        f.printer.acceptDialog = false;
        f.start();
        for (int key : keys)
            QTest::keyClick(f.tree(), Qt::Key(key));
        const QString title = f.title()->text();
        const bool unfolded = f.node(byDateNode)->isExpanded();
        f.fill(QStringLiteral("01/02/2005"), QStringLiteral("0"), QStringLiteral("Da Invio"));
        QCOMPARE(focusName(), QStringLiteral("indice"));
        const std::size_t before = f.db.events().size();

        QTest::keyClick(f.tree(), Qt::Key_Return);

        QCOMPARE(f.messageTexts(), messages);
        QCOMPARE(f.printer.dialogs, printDialogs);
        QCOMPARE(f.db.events().size(), before + added);
        QCOMPARE(f.node(byDateNode)->isExpanded(), unfolded);
        if (!added)
            QCOMPARE(f.title()->text(), title);
    }

    // --- Qt's own texts

    void qtTranslations_italianForAnItalianLocale() {
        QTranslator translator;
        QVERIFY(loadQtTranslations(translator, QLocale(QLocale::Italian, QLocale::Italy)));
        QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    }

    void programLocale_isItalianUnlessTheSystemsIs_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("it_IT");
        QTest::newRow("POSIX") << QStringLiteral("POSIX") << QStringLiteral("it_IT");
        QTest::newRow("C.UTF-8") << QStringLiteral("C.UTF-8") << QStringLiteral("it_IT");
        QTest::newRow("English") << QStringLiteral("en_US.UTF-8") << QStringLiteral("it_IT");
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("it_IT");
        QTest::newRow("Italian of Italy") << QStringLiteral("it_IT.UTF-8") << QStringLiteral("it_IT");
        QTest::newRow("Italian of Switzerland") << QStringLiteral("it_CH") << QStringLiteral("it_CH");
    }

    void programLocale_isItalianUnlessTheSystemsIs() {
        QFETCH(QString, system);
        QFETCH(QString, chosen);
        const QLocale locale = programLocale(QLocale(system));
        QCOMPARE(locale.name(), chosen);
        QCOMPARE(locale.monthName(1), QStringLiteral("gennaio"));
    }

    // The tests run under LC_ALL=C.UTF-8, a locale that names no language.
    void localeWithoutLanguage_windowAndQtSpeakItalian() {
        QCOMPARE(QLocale::system().language(), QLocale::C);
        QLocale::setDefault(QLocale::c());
        QTranslator translator;
        QVERIFY(useProgramLanguage(translator));
        QApplication::installTranslator(&translator);
        const auto restore = qScopeGuard([&] { QApplication::removeTranslator(&translator); });
        WindowFixture f;
        f.start();
        QCOMPARE(f.title()->text(), QStringLiteral("Lista Eventi Odierni - 10 giugno 2003"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
