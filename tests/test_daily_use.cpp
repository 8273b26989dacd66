// Daily use of the main window from the keyboard and the mouse: the highlighted row is the event
// in the panel, lists open at their start, the keys of the list, the shortcuts, what a screen
// reader is told of the title, long texts, tooltips for cut texts, fonts and captions, and
// message boxes wide enough for their titles.
#include "support/window_fixture.h"
#include "ui/message_boxes.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>

using namespace vant;
using namespace vant::test;

namespace {

int highlightedRow(const WindowFixture& f) {
    const QModelIndexList rows = f.list()->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

// The panel as "due|interval|text".
QString panel(const WindowFixture& f) {
    return f.dueDateBox()->text() + u'|' + f.repeatBox()->text() + u'|' + f.textBox()->text();
}

// A row as the panel shows it once loaded.
QString rowAsPanel(const WindowFixture& f, int row) {
    return f.cell(row, 1) + u'|' + f.cell(row, 2) + u'|' + f.cell(row, 3);
}

// Saves the panel with a new text and returns the ID of the event that took it, 0 for a new one.
qint64 saveWithNewText(WindowFixture& f) {
    const std::vector<StoredEvent> before = f.db.events();
    f.textBox()->setText(QStringLiteral("Cambiato"));
    f.click(Salva);
    const std::vector<StoredEvent> after = f.db.events();
    if (after.size() != before.size())
        return 0;
    for (const StoredEvent& event : after)
        if (event.info == u"Cambiato")
            return event.id;
    return -1;
}

// The highlighted row is the event in the panel, and a save changes that event.
void verifyLoaded(WindowFixture& f, int row) {
    QCOMPARE(highlightedRow(f), row);
    QCOMPARE(f.list()->currentIndex().row(), row);
    QCOMPARE(panel(f), rowAsPanel(f, row));
    const qint64 id = f.cell(row, 0).toLongLong();
    QCOMPARE(saveWithNewText(f), id);
    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
}

QPoint rowCentre(const WindowFixture& f, int row, int column = 3) {
    return f.list()->visualRect(f.list()->model()->index(row, column)).center();
}

bool rowInView(const WindowFixture& f, int row) {
    const QRect rect = f.list()->visualRect(f.list()->model()->index(row, 3));
    return f.list()->viewport()->rect().contains(rect.center());
}

// Sends a key sequence, as typed, to the widget.
void type(QWidget* widget, const QKeySequence& keys) {
    for (int i = 0; i < keys.count(); ++i)
        QTest::keyClick(widget, keys[i].key(), keys[i].keyboardModifiers());
}

// The tooltip that hovering at a point of a view's viewport shows, or "<none>".
QString toolTipAt(QAbstractItemView* view, QPoint point) {
    // QToolTip::hideText() lets a tip fade out later; an earlier tip must be gone now.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel"))
            widget->hide();
    QHelpEvent event(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("<none>");
}

// The pixels of an image drawn darker than mid-grey.
qsizetype darkPixels(const QImage& image) {
    qsizetype dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace

class TestDailyUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void cleanup() { closeAboutBoxes(); }

    // --- the highlighted row is the event in the panel

    void listKeys_loadTheCurrentRow_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Home") << QList<int>{Qt::Key_Home} << 0 << "lsteve";
        QTest::newRow("Home, Down") << QList<int>{Qt::Key_Home, Qt::Key_Down} << 1 << "lsteve";
        QTest::newRow("Home, Down, Down, Up")
            << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1 << "lsteve";
        QTest::newRow("End") << QList<int>{Qt::Key_End} << 39 << "lsteve";
        QTest::newRow("End, Up") << QList<int>{Qt::Key_End, Qt::Key_Up} << 38 << "lsteve";
        QTest::newRow("Home, Page Down") << QList<int>{Qt::Key_Home, Qt::Key_PageDown} << -1 << "lsteve";
        QTest::newRow("End, Page Up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << -1 << "lsteve";
        // Choosing a row, as a click does, goes on to the panel.
        QTest::newRow("Home, Down, Enter") << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Return} << 1 << "txtscad";
        QTest::newRow("Home, Down, keypad Enter")
            << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Enter} << 1 << "txtscad";
        QTest::newRow("Home, Down, Space") << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Space} << 1 << "txtscad";
    }

    void listKeys_loadTheCurrentRow() {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        QFETCH(QString, focus);
        WindowFixture f;
        f.addDailyEvents(40);
        f.startOn(editingNode);
        f.list()->setFocus();
        for (int key : keys)
            QTest::keyClick(f.list(), Qt::Key(key));
        // A page is as many rows as the list shows; it is the current row that counts.
        if (row < 0) {
            row = f.list()->currentIndex().row();
            QVERIFY(row > 0 && row < 39);
        }
        QCOMPARE(focusName(), focus);
        QVERIFY(rowInView(f, row));
        // Enter and Space chose a row and pressed no button.
        QVERIFY(f.messages.shown.isEmpty());
        verifyLoaded(f, row);
    }

    void listKeys_moveByRowsAndScrollSideways_data() {
        QTest::addColumn<QList<int>>("keys");
        // The row expected, from row 5: row + pagesDown * the rows shown whole - pagesUp * the
        // rows shown in part, within the list.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("pagesDown");
        QTest::addColumn<int>("pagesUp");
        // Where the list is scrolled sideways, in steps of its scroll bar.
        QTest::addColumn<int>("steps");
        QTest::newRow("Right") << QList<int>{Qt::Key_Right} << 5 << 0 << 0 << 1;
        QTest::newRow("Right twice") << QList<int>{Qt::Key_Right, Qt::Key_Right} << 5 << 0 << 0 << 2;
        QTest::newRow("Right, then Left") << QList<int>{Qt::Key_Right, Qt::Key_Left} << 5 << 0 << 0 << 0;
        QTest::newRow("Left at the left edge") << QList<int>{Qt::Key_Left} << 5 << 0 << 0 << 0;
        QTest::newRow("Right, then Home") << QList<int>{Qt::Key_Right, Qt::Key_Home} << 0 << 0 << 0 << 1;
        QTest::newRow("Right, then End") << QList<int>{Qt::Key_Right, Qt::Key_End} << 299 << 0 << 0 << 1;
        QTest::newRow("End, then Right and Home")
            << QList<int>{Qt::Key_End, Qt::Key_Right, Qt::Key_Home} << 0 << 0 << 0 << 1;
        QTest::newRow("Page Down") << QList<int>{Qt::Key_PageDown} << 5 << 1 << 0 << 0;
        QTest::newRow("Page Down twice") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 5 << 2 << 0 << 0;
        QTest::newRow("Page Down, then Page Up") << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 5 << 1 << 1 << 0;
        QTest::newRow("Page Up near the top") << QList<int>{Qt::Key_PageUp} << 5 << 0 << 1 << 0;
        QTest::newRow("End, then Page Up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 299 << 0 << 1 << 0;
        QTest::newRow("End, then Page Down") << QList<int>{Qt::Key_End, Qt::Key_PageDown} << 299 << 1 << 0 << 0;
    }

    void listKeys_moveByRowsAndScrollSideways() {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        QFETCH(int, pagesDown);
        QFETCH(int, pagesUp);
        QFETCH(int, steps);
        WindowFixture f;
        f.addDailyEvents(300);
        f.startOn(editingNode);
        f.listHeader()->resizeSection(3, 1200);
        QTableView* list = f.list();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(highlightedRow(f), 5);
        QScrollBar* sideways = list->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 2 * sideways->singleStep());
        const int rowHeight = list->visualRect(list->model()->index(0, 3)).height();
        QVERIFY(rowHeight > 0);
        const int shownWhole = list->viewport()->height() / rowHeight;
        const int shownInPart = (list->viewport()->height() + rowHeight - 1) / rowHeight;

        for (int key : keys)
            QTest::keyClick(list, Qt::Key(key));
        row = std::clamp(row + pagesDown * shownWhole - pagesUp * shownInPart, 0, 299);
        QCOMPARE(list->currentIndex().row(), row);
        QCOMPARE(highlightedRow(f), row);
        // The text column is wider than the view: only its top and bottom need be in view.
        const QRect shown = list->visualRect(list->model()->index(row, 3));
        QVERIFY(shown.top() >= 0 && shown.bottom() < list->viewport()->height());
        QCOMPARE(panel(f), rowAsPanel(f, row));
        QCOMPARE(sideways->value(), std::min(steps * sideways->singleStep(), sideways->maximum()));
        QCOMPARE(f.listHeader()->offset(), sideways->value());
        QCOMPARE(focusName(), QStringLiteral("lsteve"));
    }

    void listKeys_inAListThatDoesNotLoad_leaveThePanelBlank_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("printDialogs");
        QTest::newRow("stored events") << storedNode << 1;
        QTest::newRow("expired events") << expiredNode << 1;
        QTest::newRow("today's events") << todayNode << 1;
    }

    void listKeys_inAListThatDoesNotLoad_leaveThePanelBlank() {
        QFETCH(QString, node);
        QFETCH(int, printDialogs);
        WindowFixture f;
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
        f.db.add(QDate(2003, 5, 1), 0, QStringLiteral("Passato"));
        f.db.add(QDate(2003, 4, 1), 0, QStringLiteral("Più passato"));
        f.printer.acceptDialog = false;
        f.startOn(node);
        f.list()->setFocus();
        QTest::keyClick(f.list(), Qt::Key_Home);
        QTest::keyClick(f.list(), Qt::Key_Down);
        QTest::keyClick(f.list(), Qt::Key_Space);
        QCOMPARE(panel(f), QStringLiteral("||"));
        // Enter in a list whose rows do not load presses the default button, "Stampa".
        QTest::keyClick(f.list(), Qt::Key_Return);
        QCOMPARE(f.printer.dialogs, printDialogs);
        QCOMPARE(panel(f), QStringLiteral("||"));
    }

    void sort_keepsTheLoadedEventHighlightedAndInView_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("a few events, clicked") << 5 << 1 << false;
        QTest::newRow("a few events, by the keys") << 5 << 1 << true;
        QTest::newRow("a long list, clicked near the top") << 300 << 2 << false;
        QTest::newRow("a long list, by the keys near the top") << 300 << 2 << true;
    }

    void sort_keepsTheLoadedEventHighlightedAndInView() {
        QFETCH(int, count);
        QFETCH(int, row);
        QFETCH(bool, byKeys);
        WindowFixture f;
        f.addDailyEvents(count);
        f.startOn(editingNode);
        if (byKeys) {
            f.list()->setFocus();
            QTest::keyClick(f.list(), Qt::Key_Home);
            for (int i = 0; i < row; ++i)
                QTest::keyClick(f.list(), Qt::Key_Down);
        } else {
            f.clickRow(row);
        }
        const QString loaded = panel(f);
        const QString id = f.cell(row, 0);

        f.clickHeader(1);
        const int reversed = count - 1 - row;
        QCOMPARE(f.cell(reversed, 0), id);
        QCOMPARE(highlightedRow(f), reversed);
        QCOMPARE(panel(f), loaded);
        QVERIFY(rowInView(f, reversed));

        f.clickHeader(1);
        QCOMPARE(highlightedRow(f), row);
        QVERIFY(rowInView(f, row));
        f.clickHeader(1);
        verifyLoaded(f, reversed);
    }

    void mouse_highlightIsTheLoadedEvent_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("row");
        QTest::newRow("click") << "click" << 2;
        QTest::newRow("drag from a row onto another") << "drag" << 2;
        QTest::newRow("Ctrl+click on the loaded row") << "ctrl-click" << 1;
        QTest::newRow("right click on another row") << "right-click" << 1;
        QTest::newRow("click while the dates' group is selected") << "group, click" << 1;
    }

    void mouse_highlightIsTheLoadedEvent() {
        QFETCH(QString, gesture);
        QFETCH(int, row);
        WindowFixture f;
        f.addDailyEvents(5);
        f.startOn(editingNode);
        f.clickRow(1);
        QCOMPARE(highlightedRow(f), 1);
        QWidget* viewport = f.list()->viewport();
        if (gesture == u"click") {
            f.clickRow(2);
        } else if (gesture == u"drag") {
            drag(viewport, rowCentre(f, 2), rowCentre(f, 3));
        } else if (gesture == u"ctrl-click") {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(f, 1));
        } else if (gesture == u"right-click") {
            QTest::mouseClick(viewport, Qt::RightButton, {}, rowCentre(f, 3));
        } else if (gesture == u"group, click") {
            f.clickNode(byDateNode);
            f.clickRow(3);
            // Saving belongs to the editing node: it comes back to save.
            QCOMPARE(highlightedRow(f), row);
            QCOMPARE(panel(f), rowAsPanel(f, row));
            f.tree()->setCurrentItem(f.node(editingNode));
        } else {
            QFAIL(qPrintable(gesture));
        }
        verifyLoaded(f, row);
    }

    // --- a list starts at its start

    void newList_startsAtTheTopLeft_data() {
        QTest::addColumn<QString>("node");
        QTest::newRow("editing list again") << editingNode;
        QTest::newRow("stored events") << storedNode;
        QTest::newRow("expired events") << expiredNode;
        QTest::newRow("today's events") << todayNode;
    }

    void newList_startsAtTheTopLeft() {
        QFETCH(QString, node);
        WindowFixture f;
        f.addDailyEvents(300);
        for (int i = 0; i < 300; ++i)
            f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi %1 ").arg(i).repeated(20));
        for (int i = 0; i < 300; ++i)
            f.db.add(QDate(2003, 1, 1), 0, QStringLiteral("Scaduto %1").arg(i));
        f.startOn(editingNode);
        QTableView* list = f.list();
        f.listHeader()->resizeSection(3, 1200);
        QCoreApplication::processEvents();
        QVERIFY(list->horizontalScrollBar()->maximum() > 0);
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());

        f.clickNode(node);
        QCoreApplication::processEvents();
        QCOMPARE(list->horizontalScrollBar()->value(), 0);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QCOMPARE(f.listHeader()->offset(), 0);
        QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 0);
    }

    void loadingARow_scrollsOnlyUpOrDown_data() {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("click on a date") << "click";
        QTest::newRow("End") << "End";
        QTest::newRow("Home, then Page Down three times") << "Page Down";
        QTest::newRow("End, then Home") << "Home";
    }

    void loadingARow_scrollsOnlyUpOrDown() {
        QFETCH(QString, gesture);
        WindowFixture f;
        f.addDailyEvents(300);
        f.startOn(editingNode);
        QTableView* list = f.list();
        QCoreApplication::processEvents();
        QScrollBar* sideways = list->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 0);
        const int offset = sideways->maximum();
        sideways->setValue(offset);
        list->setFocus();

        int row = 0;
        if (gesture == u"click") {
            // The date column starts left of the view's edge: Qt would scroll it into view.
            row = 5;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(f, row, 1));
            // Qt brings a clicked row into view once a double click can no longer follow.
            QTest::qWait(QApplication::doubleClickInterval() + 200);
        } else if (gesture == u"End") {
            row = 299;
            QTest::keyClick(list, Qt::Key_End);
        } else if (gesture == u"Page Down") {
            QTest::keyClick(list, Qt::Key_Home);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(list, Qt::Key_PageDown);
            row = list->currentIndex().row();
            QVERIFY(row > 20);
        } else {
            QTest::keyClick(list, Qt::Key_End);
            QTest::keyClick(list, Qt::Key_Home);
        }
        QCOMPARE(sideways->value(), offset);
        QCOMPARE(f.listHeader()->offset(), offset);
        QVERIFY(rowInView(f, row));
        QCOMPARE(highlightedRow(f), row);
        QCOMPARE(panel(f), rowAsPanel(f, row));
    }

    // --- shortcuts

    void shortcut_doesWhatItsButtonDoes_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("loadRow");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("eventsAfter");
        QTest::addColumn<int>("printDialogs");
        QTest::addColumn<int>("aboutBoxes");
        QTest::addColumn<bool>("windowOpen");
        const QStringList none;
        QTest::newRow("Ctrl+S saves a new event") << editingNode << false << "txtinfo"
                                                  << "Ctrl+S" << QStringList{savedMessage} << 4 << 0 << 0 << true;
        QTest::newRow("Ctrl+S saves the loaded event") << editingNode << true << "txtscad"
                                                       << "Ctrl+S" << QStringList{savedMessage} << 3 << 0 << 0 << true;
        QTest::newRow("Ctrl+S with Salva disabled") << storedNode << false << "txtinfo"
                                                    << "Ctrl+S" << none << 3 << 0 << 0 << true;
        QTest::newRow("Ctrl+D deletes the loaded event")
            << editingNode << true << "txtinfo"
            << "Ctrl+D" << QStringList{deletedMessage} << 2 << 0 << 0 << true;
        QTest::newRow("Ctrl+D with no event loaded") << editingNode << false << "lsteve"
                                                     << "Ctrl+D" << none << 3 << 0 << 0 << true;
        QTest::newRow("Ctrl+D with Elimina disabled") << storedNode << false << "lsteve"
                                                      << "Ctrl+D" << none << 3 << 0 << 0 << true;
        QTest::newRow("Delete in the list deletes the loaded event")
            << editingNode << true << "lsteve"
            << "Del" << QStringList{deletedMessage} << 2 << 0 << 0 << true;
        QTest::newRow("Delete in a text box is the box's own") << editingNode << true << "txtinfo"
                                                               << "Del" << none << 3 << 0 << 0 << true;
        QTest::newRow("Delete in the list with Elimina disabled") << storedNode << false << "lsteve"
                                                                  << "Del" << none << 3 << 0 << 0 << true;
        QTest::newRow("Ctrl+P prints") << storedNode << false << "indice"
                                       << "Ctrl+P" << none << 3 << 1 << 0 << true;
        QTest::newRow("Ctrl+P with Stampa disabled") << editingNode << false << "txtscad"
                                                     << "Ctrl+P" << none << 3 << 0 << 0 << true;
        QTest::newRow("F1 opens the About box") << storedNode << false << "lsteve"
                                                << "F1" << none << 3 << 0 << 1 << true;
        QTest::newRow("Ctrl+Q quits") << editingNode << false << "txtrip"
                                      << "Ctrl+Q" << none << 3 << 0 << 0 << false;
    }

    void shortcut_doesWhatItsButtonDoes() {
        QFETCH(QString, node);
        QFETCH(bool, loadRow);
        QFETCH(QString, focus);
        QFETCH(QString, keys);
        QFETCH(QStringList, messages);
        QFETCH(int, eventsAfter);
        QFETCH(int, printDialogs);
        QFETCH(int, aboutBoxes);
        QFETCH(bool, windowOpen);
        WindowFixture f;
        f.addDailyEvents(3);
        f.printer.acceptDialog = false;
        f.startOn(node);
        if (loadRow)
            f.clickRow(1);
        else
            f.fill(QStringLiteral("01/02/2005"), QStringLiteral("0"), QString());
        const qint64 loadedId = loadRow ? f.cell(1, 0).toLongLong() : 0;
        f.textBox()->setText(QStringLiteral("Cambiato"));
        f.textBox()->setCursorPosition(0);
        QWidget* target = f.window().findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QCOMPARE(focusName(), focus);

        type(target, QKeySequence(keys));

        QCOMPARE(f.messageTexts(), messages);
        QCOMPARE(int(f.db.events().size()), eventsAfter);
        QCOMPARE(f.printer.dialogs, printDialogs);
        QCOMPARE(visibleAboutBoxes().size(), aboutBoxes);
        QCOMPARE(f.window().isVisible(), windowOpen);
        if (messages == QStringList{deletedMessage})
            QVERIFY(!f.db.event(loadedId));
        if (messages == QStringList{savedMessage}) {
            QStringList texts;
            for (const StoredEvent& event : f.db.events())
                texts << event.info;
            QCOMPARE(texts.count(QStringLiteral("Cambiato")), 1);
            if (loadRow)
                QCOMPARE(f.db.event(loadedId)->info, QStringLiteral("Cambiato"));
        }
        // Delete in a text box deletes the letter after the cursor.
        if (focus == u"txtinfo" && keys == u"Del")
            QCOMPARE(f.textBox()->text(), QStringLiteral("ambiato"));
    }

    // --- what a screen reader is told

    void title_accessibleNameIsItsText_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("title");
        QTest::newRow("today") << todayNode << todayTitle;
        QTest::newRow("editing") << editingNode << editingNode;
        QTest::newRow("stored") << storedNode << storedNode;
        QTest::newRow("a date") << "01/01/2004" << dateTitle("01/01/2004");
        QTest::newRow("expired") << expiredNode << expiredNode;
    }

    void title_accessibleNameIsItsText() {
        QFETCH(QString, node);
        QFETCH(QString, title);
        WindowFixture f;
        f.addDailyEvents(2);
        f.start();
        // From another list first, so that the name has to follow a change.
        f.openList(node == storedNode ? editingNode : storedNode);
        f.openList(node);
        QLabel* label = f.title();
        QCOMPARE(label->text(), title);
        QCOMPARE(label->accessibleName(), title);
        QCOMPARE(label->accessibleDescription(), QStringLiteral("Titolo della lista"));
        QCOMPARE(accessibleText(label, QAccessible::Name), title);
        QCOMPARE(accessibleText(label, QAccessible::Description), QStringLiteral("Titolo della lista"));
    }

    // --- long texts

    void longText_showsItsStart_data() {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("click") << "click";
        QTest::newRow("Down") << "Down";
        QTest::newRow("Space") << "Space";
    }

    void longText_showsItsStart() {
        QFETCH(QString, gesture);
        WindowFixture f;
        const QString text = QStringLiteral("Inizio del testo, ") + QStringLiteral("molto lungo ").repeated(40) +
                             QStringLiteral("e la sua fine");
        f.db.add(QDate(2004, 1, 1), 0, QStringLiteral("Breve"));
        f.db.add(QDate(2004, 2, 1), 0, text);
        f.startOn(editingNode);
        if (gesture == u"click") {
            f.clickRow(1);
        } else {
            f.list()->setFocus();
            QTest::keyClick(f.list(), Qt::Key_Home);
            QTest::keyClick(f.list(), Qt::Key_Down);
            if (gesture == u"Space")
                QTest::keyClick(f.list(), Qt::Key_Space);
        }
        QLineEdit* box = f.textBox();
        QCOMPARE(box->text(), text);
        QCOMPARE(box->cursorPosition(), 0);
        // The first letters stand at the box's left edge.
        QVERIFY(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() <
                2 * box->fontMetrics().averageCharWidth());
        QVERIFY(box->fontMetrics().horizontalAdvance(text) > box->width());
    }

    // --- texts that do not fit

    void cutText_showsItsWholeTextAsTooltip_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("cut");
        QTest::newRow("a long event text") << "list" << true;
        QTest::newRow("a short event text") << "list" << false;
        QTest::newRow("an index node in a narrowed index") << "index" << true;
        QTest::newRow("an index node that fits") << "index" << false;
    }

    void cutText_showsItsWholeTextAsTooltip() {
        QFETCH(QString, where);
        QFETCH(bool, cut);
        WindowFixture f;
        const QString longText = QStringLiteral("Rinnovo ").repeated(60) + QStringLiteral("fine");
        f.db.add(QDate(2004, 1, 1), 0, cut ? longText : QStringLiteral("Breve"));
        f.startOn(storedNode);
        QString shown;
        QString whole;
        if (where == u"list") {
            whole = cut ? longText : QStringLiteral("Breve");
            shown = toolTipAt(f.list(), rowCentre(f, 0, 3));
        } else {
            QTreeWidget* tree = f.tree();
            if (cut)
                tree->resize(60, tree->height());
            QCoreApplication::processEvents();
            QTreeWidgetItem* node = f.node(storedNode);
            whole = storedNode;
            const QRect rect = tree->visualItemRect(node);
            shown = toolTipAt(tree, QPoint(std::min(rect.right(), tree->viewport()->width()) - 5, rect.center().y()));
        }
        QCOMPARE(shown, cut ? whole : QStringLiteral("<none>"));
    }

    void fonts_tahomaWhereWineHasIt() {
        if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
            QSKIP("fonts-wine is not installed");
        WindowFixture f;
        MainWindow& w = f.start();
        QCOMPARE(QFontInfo(w.font()).family(), QStringLiteral("Tahoma"));
        QCOMPARE(QFontInfo(f.title()->font()).family(), QStringLiteral("Tahoma"));
        QVERIFY(QFontInfo(f.title()->font()).bold());
    }

    // The node selected in the index, as drawn: with the focus in the index, and with it elsewhere.
    void index_showsWhetherItHasTheFocus() {
        WindowFixture f;
        f.start();
        QTreeWidget* tree = f.tree();
        QCOMPARE(focusName(), QStringLiteral("indice"));
        const QColor focused = tree->palette().color(QPalette::Active, QPalette::Highlight);
        const QColor unfocused = tree->palette().color(QPalette::Inactive, QPalette::Highlight);
        QVERIFY(focused != unfocused);
        const auto pixelsOf = [&](const QColor& colour) {
            const QImage image = tree->viewport()->grab().toImage();
            const QRect row = tree->visualItemRect(f.node(todayNode)) & image.rect();
            qsizetype count = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    count += image.pixel(x, y) == colour.rgb();
            return count;
        };
        QVERIFY(pixelsOf(focused) > 0);
        QCOMPARE(pixelsOf(unfocused), qsizetype(0));

        f.dueDateBox()->setFocus();
        QCOMPARE(focusName(), QStringLiteral("txtscad"));
        QCOMPARE(f.selectedNode(), todayNode);
        QCOMPARE(pixelsOf(focused), qsizetype(0));
        QVERIFY(pixelsOf(unfocused) > 0);

        // Back with the keys, the node shows the focus again.
        tree->setFocus(Qt::BacktabFocusReason);
        QVERIFY(pixelsOf(focused) > 0);
    }

    // The weight is judged by the ink drawn, since a face that is called bold may draw no heavier:
    // the title's text in the title's font against the same at regular weight, at 48 px, where a
    // stroke is several pixels wide and Qt still draws glyphs, not the paths it draws unemboldened.
    void title_isDrawnBold() {
        WindowFixture f;
        f.start();
        const QLabel* title = f.title();
        QVERIFY(!title->text().isEmpty());
        const auto ink = [&title](bool bold) {
            QFont font = title->font();
            font.setBold(bold);
            font.setPixelSize(48);
            QImage image(QFontMetrics(font).horizontalAdvance(title->text()) + 200, 300, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(image.rect(), Qt::AlignCenter, title->text());
            painter.end();
            return darkPixels(image);
        };
        const qsizetype bold = ink(true);
        const qsizetype regular = ink(false);
        QVERIFY2(regular > 0, "the regular text drew nothing");
        QVERIFY2(bold * 10 >= regular * 13, qPrintable(QStringLiteral("bold %1, regular %2").arg(bold).arg(regular)));
    }

    void captions_areWholeAtTheDesignSize() {
        WindowFixture f;
        MainWindow& w = f.start();
        QStringList cut;
        const auto note = [&cut](const QString& text, int needs, int has) {
            if (needs > has)
                cut << QStringLiteral("%1 needs %2 has %3").arg(text).arg(needs).arg(has);
        };
        for (const QLabel* label : w.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^lblsca_"))))
            note(label->text(), label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        QTreeWidget* tree = f.tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QRect rect = tree->visualItemRect(tree->topLevelItem(i));
            note(tree->topLevelItem(i)->text(0), rect.right() + 1, tree->viewport()->width());
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // --- message boxes

    void messageBox_isWideEnoughForItsTitle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("deleted") << "Evento Eliminato."
                                 << "Vant - Aggiorna Scadenza Evento";
        QTest::newRow("saved") << "Evento Correttamente Aggiornato."
                               << "Vant - Aggiorna Lista Eventi";
        QTest::newRow("a short text under a long title") << "OK."
                                                         << "Vant - Aggiorna Scadenza Evento, ancora più lungo";
    }

    void messageBox_isWideEnoughForItsTitle() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        int width = 0;
        QString shownTitle;
        QString shownText;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            width = box->width();
            shownTitle = box->windowTitle();
            shownText = box->text();
            box->accept();
        });
        QtMessageBoxes().show(text, title);
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownText, text);
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY(width >= titleWidth(title, QApplication::font()));
        QVERIFY(width > QFontMetrics(bold).horizontalAdvance(title));
    }
};

QTEST_MAIN(TestDailyUse)
#include "test_daily_use.moc"
