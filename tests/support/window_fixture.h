#pragma once

#include "store/book_password_notes.h"
#include "store/event_store.h"
#include "store/password_sources.h"
#include "support/fake_secret_store.h"
#include "support/fakes.h"
#include "support/test_book.h"
#include "support/window_texts.h"
#include "ui/main_window.h"

#include <QAccessible>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QHeaderView;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace vant::test {

// The command buttons by their place in the row, as their object names number them.
enum ButtonNumber { Salva = 0, Elimina = 1, Stampa = 2, Esci = 3, About = 4 };

// The child of a widget with this object name; ends the tests when there is none.
template <typename Widget = QWidget> Widget* control(const QWidget& parent, const QString& name) {
    auto* widget = parent.findChild<Widget*>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

// The object name of the widget with the keyboard focus, or "<none>".
QString focusName();
// A text that a screen reader is told of a widget.
QString accessibleText(QWidget* widget, QAccessible::Text which);
// A press at one point, a move with the button held, and a release at another.
void drag(QWidget* viewport, QPoint from, QPoint to);

// The About boxes on the screen.
QList<QWidget*> visibleAboutBoxes();
// Lets the widgets that closed and delete themselves go.
void processDeferredDeletes();
void closeAboutBoxes();

// A main window started on a fresh database and a fixed today, with recorded message boxes
// and a captured printer. Controls are found by their object names, as a screen reader would.
class WindowFixture {
public:
    explicit WindowFixture(QDate today = QDate(2003, 6, 10));
    ~WindowFixture();

    // Stores events before start-up in one go, as the row-by-row db.add would take long for many.
    void addBeforeStart(const std::vector<Event>& events);
    // Stores count events before start-up, due one a day from 1 January 2004, after the fixed
    // today, so that every one can be saved again: row i of the editing list is "Evento i", ID i + 1.
    void addDailyEvents(int count);
    // Starts the program and lets the index read its dates; fails the test when start-up fails.
    MainWindow& start();
    // Starts the program as it finds the password itself: from the sources (VANT_DB_PASSWORD, the
    // note and the fake store), then the prompt. Null when start-up ended.
    MainWindow* startAsking();
    // Starts, opens a list by its node, and forgets the messages that start-up showed.
    void startOn(const QString& node);
    // Ends the window as the program ends: the book closed and let go, for another start.
    void stop() { window_.reset(); }
    MainWindow& window() { return *window_; }
    bool started() const { return window_ != nullptr; }

    QPushButton* button(ButtonNumber number) const;
    QLineEdit* dueDateBox() const;
    QLineEdit* repeatBox() const;
    QLineEdit* textBox() const;
    QLabel* title() const;
    QTreeWidget* tree() const;
    QTableView* list() const;
    // The column headers of the list.
    QHeaderView* listHeader() const;

    QTreeWidgetItem* node(const QString& text) const;
    // The text of the selected index node, or "<none>".
    QString selectedNode() const;
    // Clicks an index node with the mouse.
    void clickNode(const QString& text);
    // Opens a list by its node; date nodes sit under the folded "Lista Eventi per Data".
    void openList(const QString& text);
    void clickHeader(int column);
    void clickRow(int row);
    void click(ButtonNumber number);
    // Fills the edit panel.
    void fill(const QString& due, const QString& interval, const QString& text);

    QStringList headerTexts() const;
    // The texts of one column, every row, as the list shows them.
    QStringList rowTexts(int column) const;
    // The event text of every row: the text is the last column of every list.
    QStringList eventTexts() const;
    QString cell(int row, int column) const;
    // The date nodes of the index, top to bottom.
    QStringList dateNodes() const;
    // The object names of the buttons that are enabled, and of the default one or "<none>".
    QStringList enabledButtons() const;
    QString defaultButton() const;
    // The arrow on a column header: "down" (ascending), "up" (descending) or "none".
    QString headerArrow(int column) const;
    // The text and title of every message shown, "text / title".
    QStringList messageTexts() const;

    TestBook db;
    FixedClock clock;
    RecordingMessageBoxes messages;
    CapturingPrinter printer;
    EventStore store;
    // Where startAsking finds the password: the keyring, the note of the books with a password of
    // their own (in the book's folder), and the dialog.
    FakeSecretStore secrets;
    BookPasswordNotes notes{db.folder() + QStringLiteral("/books.ini")};
    PasswordSources sources{secrets, notes};
    ScriptedPasswordPrompt prompt;
    // How long the window waits for a book that another connection holds.
    std::chrono::milliseconds lockWait = OpenOptions::defaultLockWait;

private:
    std::unique_ptr<MainWindow> window_;
};

} // namespace vant::test
