#pragma once

#include "store/shared_variables.h"
#include "support/fakes.h"
#include "support/test_database.h"
#include "ui/main_window/frmsca.h"

#include <memory>

class QTreeWidgetItem;

namespace vant::test {

// A main window started on a fresh database and a fixed today, with recorded message boxes
// and a captured printer.
class WindowFixture {
public:
    explicit WindowFixture(QDate today = QDate(2003, 6, 10));
    ~WindowFixture();

    // Starts the program; fails the test when start-up fails.
    Frmsca& start();
    Frmsca& window() { return *window_; }

    QTreeWidgetItem* node(const QString& text) const;
    // Clicks an index node with the mouse.
    void clickNode(const QString& text);
    void clickHeader(int column);
    void clickRow(int row);
    void press(QWidget* widget, Qt::Key key);

    QStringList headerTexts() const;
    QStringList rowTexts(int column) const;
    // The text of the selected node's tag, or "<none>".
    QString selectedTag() const;

    TestDatabase db;
    FixedClock clock;
    RecordingMessageBoxes messages;
    CapturingPrinter printer;
    SharedVariables module;

private:
    std::unique_ptr<Frmsca> window_;
};

} // namespace vant::test
