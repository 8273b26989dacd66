#pragma once

#include "store/event_store.h"
#include "support/fakes.h"
#include "support/test_database.h"
#include "ui/main_window.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace vant::test {

// The command buttons by their place in the row, as their object names number them.
enum ButtonNumber { Salva = 0, Elimina = 1, Stampa = 2, Esci = 3, About = 4 };

// A main window started on a fresh database and a fixed today, with recorded message boxes
// and a captured printer. Controls are found by their object names, as a screen reader would.
class WindowFixture {
public:
    explicit WindowFixture(QDate today = QDate(2003, 6, 10));
    ~WindowFixture();

    // Starts the program and lets the index read its dates; fails the test when start-up fails.
    MainWindow& start();
    MainWindow& window() { return *window_; }
    bool started() const { return window_ != nullptr; }

    QPushButton* button(ButtonNumber number) const;
    QLineEdit* dueDateBox() const;
    QLineEdit* repeatBox() const;
    QLineEdit* textBox() const;
    QLabel* title() const;
    QTreeWidget* tree() const;
    QTreeView* list() const;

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
    // The arrow on a column header: "down" (ascending), "up" (descending) or "none".
    QString headerArrow(int column) const;
    // The text and title of every message shown, "text / title".
    QStringList messageTexts() const;

    TestDatabase db;
    FixedClock clock;
    RecordingMessageBoxes messages;
    CapturingPrinter printer;
    EventStore store;
    // How long the window waits for a book that another connection holds.
    std::chrono::milliseconds lockWait = OpenOptions::defaultLockWait;

private:
    std::unique_ptr<MainWindow> window_;
};

} // namespace vant::test
