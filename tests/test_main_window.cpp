// The main window's controls, buttons, keyboard, index build and index navigation.
#include "app/index_builder.h"
#include "app/qt_translations.h"
#include "support/window_fixture.h"
#include "ui/about_box/frm_about.h"
#include "ui/main_window/caption_label.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/index_tree.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace vant;
using namespace vant::test;

namespace {

QWidget* child(QWidget& window, const QString& name) {
    QWidget* widget = window.findChild<QWidget*>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

QStringList childTexts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void control_atItsPlace_data() {
        // Pixels are the design's twips divided by 15.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        for (int i = 0; i < 5; ++i)
            QTest::addRow("pulsanti %d", i) << QStringLiteral("pulsanti_%1").arg(i) << QRect(32 * i, 0, 25, 25);
        QTest::newRow("lblint") << "lblint" << QRect(160, 0, 569, 25);
        QTest::newRow("indice") << "indice" << QRect(0, 32, 153, 409);
        QTest::newRow("lblsca 2") << "lblsca_2" << QRect(160, 32, 57, 17);
        QTest::newRow("txtscad") << "txtscad" << QRect(208, 32, 81, 21);
        QTest::newRow("lblsca 0") << "lblsca_0" << QRect(304, 32, 81, 17);
        QTest::newRow("txtrip") << "txtrip" << QRect(384, 32, 33, 21);
        QTest::newRow("lblsca 1") << "lblsca_1" << QRect(424, 32, 25, 17);
        QTest::newRow("lblsca 8") << "lblsca_8" << QRect(160, 56, 41, 17);
        QTest::newRow("txtinfo") << "txtinfo" << QRect(208, 56, 513, 49);
        QTest::newRow("lsteve") << "lsteve" << QRect(152, 112, 569, 329);
    }

    void control_atItsPlace() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        WindowFixture f;
        Frmsca& w = f.start();
        QCOMPARE(child(w, name)->geometry(), geometry);
        QVERIFY(!child(w, name)->accessibleName().isEmpty());
    }

    void designTimeState_beforeStartUp() {
        WindowFixture f;
        Frmsca w(f.module, f.clock, f.messages, f.printer);
        QCOMPARE(w.size(), QSize(728, 447));
        QCOMPARE(w.windowTitle(), QStringLiteral("Vant - Gestione Scadenze"));
        QCOMPARE(w.font().pointSizeF(), 8.25);
        QVERIFY(w.lblint->font().bold());
        QVERIFY(w.lblint->caption().isEmpty());
        QCOMPARE(w.txtrip->text(), QStringLiteral("0"));
        QVERIFY(w.txtscad->text().isEmpty());
        QCOMPARE(w.indice->topLevelItemCount(), 0);
        QCOMPARE(w.ordine_scadenza, QString());
        const QStringList tips{"Salva", "Elimina", "Stampa", "Esci", "About"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w.pulsanti[i]->toolTip(), tips[i]);
            QCOMPARE(w.pulsanti[i]->accessibleName(), tips[i]);
            QVERIFY(!w.pulsanti[i]->icon().isNull());
            QVERIFY(w.pulsanti[i]->text().isEmpty());
            QCOMPARE(w.pulsanti[i]->isEnabled(), i >= Frmsca::Esci);
            QVERIFY(!w.pulsanti[i]->isDefault());
        }
        const QMap<int, QString> captions{{0, "Da ripetere ogni"}, {1, "gg."}, {2, "Scadenza"}, {8, "Evento"}};
        QCOMPARE(w.lblsca.keys(), captions.keys());
        for (auto it = captions.begin(); it != captions.end(); ++it)
            QCOMPARE(w.lblsca[it.key()]->text(), it.value());
        QCOMPARE(w.txtscad->accessibleName(), QStringLiteral("Scadenza"));
        QCOMPARE(w.txtrip->accessibleName(), QStringLiteral("Da ripetere ogni"));
        QCOMPARE(w.txtinfo->accessibleName(), QStringLiteral("Evento"));
        QVERIFY(w.imgl.count() == 2 && w.imgl1.count() == 2);
        // Each picture has the one size of its list, so no view scales it.
        QCOMPARE(w.imgl.image(1).availableSizes(), QList<QSize>{QSize(10, 10)});
        QCOMPARE(w.imgl.image(2).availableSizes(), QList<QSize>{QSize(10, 10)});
        QCOMPARE(w.imgl1.image(1).availableSizes(), QList<QSize>{QSize(16, 16)});
        QVERIFY(w.imgl.image(0).isNull() && w.imgl.image(3).isNull());
        QCOMPARE(w.imgl1.size(), QSize(16, 16));
    }

    void tabOrder_treePanelButtonsList() {
        WindowFixture f;
        Frmsca& w = f.start();
        f.clickNode(QStringLiteral("Aggiorna Lista Eventi"));
        w.indice->setFocus();
        const QList<QWidget*> expected{w.txtscad,     w.txtrip,      w.txtinfo,     w.pulsanti[0], w.pulsanti[1],
                                       w.pulsanti[2], w.pulsanti[3], w.pulsanti[4], w.lsteve,      w.indice};
        QList<QWidget*> visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        // The disabled "Stampa" takes no focus in the editing view.
        QList<QWidget*> focusable = expected;
        focusable.removeAll(w.pulsanti[Frmsca::Stampa]);
        focusable.append(w.txtscad);
        QCOMPARE(visited, focusable.mid(0, expected.size()));
    }

    void pulisciForm_blanksPanelAndDisablesThreeButtons() {
        WindowFixture f;
        Frmsca& w = f.start();
        f.clickNode(QStringLiteral("Aggiorna Lista Eventi"));
        w.txtscad->setText(QStringLiteral("01/01/2030"));
        w.txtrip->setText(QStringLiteral("5"));
        w.txtinfo->setText(QStringLiteral("x"));
        w.pulisci_form();
        QVERIFY(w.txtscad->text().isEmpty() && w.txtrip->text().isEmpty() && w.txtinfo->text().isEmpty());
        for (int i = 0; i < 3; ++i)
            QVERIFY(!w.pulsanti[i]->isEnabled() && !w.pulsanti[i]->isDefault());
        QVERIFY(w.pulsanti[Frmsca::Esci]->isEnabled() && w.pulsanti[Frmsca::About]->isEnabled());
        QCOMPARE(w.lblint->caption(), QStringLiteral("Aggiorna Lista Eventi"));
    }

    void enter_pressesDefaultButtonWhereverTheFocusIs() {
        WindowFixture f;
        f.printer.acceptDialog = false;
        Frmsca& w = f.start();
        f.clickNode(QStringLiteral("Lista Eventi Memorizzati"));
        for (QWidget* focus : QList<QWidget*>{w.txtscad, w.txtinfo, w.lsteve}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
        }
        QCOMPARE(f.printer.dialogs, 3);
        // A focused button is the one that Enter presses.
        w.pulsanti[Frmsca::About]->setFocus();
        QTest::keyClick(w.pulsanti[Frmsca::About], Qt::Key_Return);
        QCOMPARE(f.printer.dialogs, 3);
        QVERIFY(w.aboutBox() && w.aboutBox()->isVisible());
        w.aboutBox()->close();
    }

    void about_twice_showsOneBox_andOutlivesTheMainWindow() {
        WindowFixture f;
        Frmsca& w = f.start();
        QTest::mouseClick(w.pulsanti[Frmsca::About], Qt::LeftButton);
        QPointer<FrmAbout> first = w.aboutBox();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Vant - Gestione Scadenze"));
        QTest::mouseClick(w.pulsanti[Frmsca::About], Qt::LeftButton);
        QCOMPARE(w.aboutBox(), first.data());
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget* widget) { return qobject_cast<FrmAbout*>(widget) && widget->isVisible(); }),
                 1);

        QTest::mouseClick(w.pulsanti[Frmsca::Esci], Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(!f.module.connessione.isOpen());
        QVERIFY(first && first->isVisible());
        first->close();
        QTRY_VERIFY(!first);
    }

    void esci_closesConnectionAndWindow() {
        WindowFixture f;
        Frmsca& w = f.start();
        QTest::mouseClick(w.pulsanti[Frmsca::Esci], Qt::LeftButton);
        QVERIFY(!f.module.connessione.isOpen());
        QVERIFY(!w.isVisible());
        QVERIFY(f.messages.shown.isEmpty());
    }

    void databaseFailureInAView_isShownAndEndsTheProgram() {
        WindowFixture f;
        Frmsca& w = f.start();
        QSignalSpy fatal(&w, &Frmsca::fatalError);
        f.module.connessione.close();
        f.clickNode(QStringLiteral("Lista Eventi Memorizzati"));
        QCOMPARE(fatal.count(), 1);
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.shown.first().title.startsWith(QStringLiteral("Vant - ")));
        QVERIFY(!f.messages.shown.first().text.contains(TestDatabase::password));
    }

    void indexBuild_datesNewestFirstDayFirstFolded_data() {
        QTest::addColumn<QList<QDate>>("dues");
        QTest::addColumn<QStringList>("nodes");
        QTest::newRow("empty table") << QList<QDate>{} << QStringList{};
        QTest::newRow("three on one day and one later")
            << QList<QDate>{{2003, 2, 1}, {2003, 2, 1}, {2004, 1, 15}, {2003, 2, 1}}
            << QStringList{"15/01/2004", "01/02/2003"};
        QTest::newRow("day of 12 or less shows day first") << QList<QDate>{{2003, 12, 5}} << QStringList{"05/12/2003"};
    }

    void indexBuild_datesNewestFirstDayFirstFolded() {
        QFETCH(QList<QDate>, dues);
        QFETCH(QStringList, nodes);
        WindowFixture f;
        for (const QDate& due : dues)
            f.db.add(due, 0, QStringLiteral("e"));
        Frmsca& w = f.start();
        carica_indice(*w.indice, f.module);
        QStringList top;
        for (int i = 0; i < w.indice->topLevelItemCount(); ++i)
            top << w.indice->topLevelItem(i)->text(0);
        QCOMPARE(top, (QStringList{"Aggiorna Lista Eventi", "Lista Eventi Odierni", "Lista Eventi Memorizzati",
                                   "Lista Eventi per Data", "Lista Eventi Scaduti"}));
        const QStringList tags{"as", "so", "lsm", "", "lss"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(IndexTree::tag(w.indice->topLevelItem(i)), tags[i]);
        QTreeWidgetItem* byDate = w.indice->topLevelItem(3);
        QCOMPARE(childTexts(byDate), nodes);
        for (int i = 0; i < byDate->childCount(); ++i)
            QCOMPARE(IndexTree::tag(byDate->child(i)), QStringLiteral("ls"));
        QVERIFY(!byDate->isExpanded());
        QVERIFY(!w.indice->selectedNode());
        // Save and delete do nothing while no node is selected.
        w.pulsanti[Frmsca::Salva]->setEnabled(true);
        QTest::mouseClick(w.pulsanti[Frmsca::Salva], Qt::LeftButton);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void perDataNode_firstClickUnfoldsSecondDoesNothing() {
        WindowFixture f;
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
        Frmsca& w = f.start();
        QTreeWidgetItem* byDate = f.node(QStringLiteral("Lista Eventi per Data"));
        const QString title = w.lblint->caption();
        f.clickNode(byDate->text(0));
        QVERIFY(byDate->isExpanded());
        QCOMPARE(w.lblint->caption(), title);
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Oggi")});
        f.clickNode(byDate->text(0));
        QVERIFY(byDate->isExpanded());
        QCOMPARE(w.lblint->caption(), title);
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Oggi")});
    }

    void mouse_selectionAlwaysMatchesTheViewShown() {
        WindowFixture f;
        f.db.add(QDate(2003, 3, 5), 0, QStringLiteral("Marzo"));
        Frmsca& w = f.start();
        f.clickNode(QStringLiteral("Lista Eventi per Data"));
        f.clickNode(QStringLiteral("05/03/2003"));
        QCOMPARE(f.selectedTag(), QStringLiteral("ls"));

        // Ctrl+click on the selected node does not deselect it, and its view runs again.
        IndexTree* tree = w.indice;
        QTreeWidgetItem* dateNode = f.node(QStringLiteral("05/03/2003"));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          tree->visualItemRect(dateNode).center());
        QCOMPARE(f.selectedTag(), QStringLiteral("ls"));
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(w.lblint->caption(), QStringLiteral("Lista Eventi Scadenti il 05/03/2003"));

        // A press on one node and a release on another chooses the pressed node.
        const QPoint from = tree->visualItemRect(f.node(QStringLiteral("Aggiorna Lista Eventi"))).center();
        const QPoint to = tree->visualItemRect(f.node(QStringLiteral("Lista Eventi Scaduti"))).center();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, tree->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &move);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(f.selectedTag(), QStringLiteral("as"));
        QCOMPARE(w.lblint->caption(), QStringLiteral("Aggiorna Lista Eventi"));
    }

    void hiddenIdColumn_cannotBeDraggedOpen() {
        WindowFixture f;
        Frmsca& w = f.start();
        QCOMPARE(w.lsteve->header()->sectionResizeMode(0), QHeaderView::Interactive);
        f.clickNode(QStringLiteral("Lista Eventi Memorizzati"));
        QCOMPARE(w.lsteve->header()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(w.lsteve->header()->sectionSize(0), 0);
        QCOMPARE(w.lsteve->header()->sectionResizeMode(3), QHeaderView::Interactive);
    }

    void anyFailureInAnAction_isShownWithANumberAndEndsTheProgram() {
        WindowFixture f;
        Frmsca& w = f.start();
        QSignalSpy fatal(&w, &Frmsca::fatalError);
        w.guarded([] { throw std::bad_alloc(); });
        QCOMPARE(fatal.count(), 1);
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown.first().text.startsWith(QStringLiteral("Errore 7")),
                 qPrintable(f.messages.shown.first().text));
    }

    void keyboard_arrowsAndEnterChooseNodes() {
        WindowFixture f;
        Frmsca& w = f.start();
        w.indice->setFocus();
        QTest::keyClick(w.indice, Qt::Key_Down);
        QCOMPARE(f.selectedTag(), QStringLiteral("lsm"));
        QCOMPARE(w.lblint->caption(), QStringLiteral("Lista Eventi Memorizzati"));

        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Nuovo"));
        QTest::keyClick(w.indice, Qt::Key_Up);
        QCOMPARE(f.selectedTag(), QStringLiteral("so"));
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Nuovo")});
        // Enter on the chosen node runs its view again, and presses no button.
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Altro"));
        QTest::keyClick(w.indice, Qt::Key_Return);
        QCOMPARE(f.rowTexts(0).size(), 2);
        QCOMPARE(f.printer.dialogs, 0);
    }

    void stampa_printsTheListOnTheScreen_notWhenCancelled() {
        WindowFixture f;
        f.db.add(QDate(2003, 3, 5), 7, QStringLiteral("Evento di marzo"));
        Frmsca& w = f.start();
        f.clickNode(QStringLiteral("Lista Eventi Memorizzati"));
        f.printer.acceptDialog = false;
        QTest::mouseClick(w.pulsanti[Frmsca::Stampa], Qt::LeftButton);
        QCOMPARE(f.printer.dialogs, 1);
        QVERIFY(f.printer.jobs.isEmpty());

        f.printer.acceptDialog = true;
        QTest::mouseClick(w.pulsanti[Frmsca::Stampa], Qt::LeftButton);
        QCOMPARE(f.printer.jobs.size(), 1);
        const QStringList lines = f.printer.jobs.first();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("10/06/2003 - Lista Eventi Memorizzati"));
        QVERIFY(lines[1].isEmpty());
        QVERIFY(lines[2].startsWith(QStringLiteral("Scadenza     Rip.    Evento")));
        QVERIFY(lines[3].startsWith(QStringLiteral("05/03/2003   7      Evento di marzo")));
    }

    void qtTranslations_italianForAnItalianLocale() {
        QTranslator translator;
        QVERIFY(loadQtTranslations(translator, QLocale(QLocale::Italian, QLocale::Italy)));
        QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
