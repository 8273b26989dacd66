#pragma once

#include "print/print_layout.h"
#include "ui/event_list_model.h"

#include <QTableView>

namespace vant {

// The event list: a report view of rows under column headers, over EventListModel. A table with
// no row headers and no grid, so that a new list costs no layout of its rows; it looks and moves
// as a list of whole rows. columnClicked, rowChosen and rowReached come from the user only. The
// highlighted row is always the current one: it moves by a click or a key, never by a drag, a
// right click or Ctrl+click.
class EventList : public QTableView {
    Q_OBJECT

public:
    explicit EventList(QWidget* parent = nullptr);

    EventListModel& listModel() { return model_; }
    const EventListModel& listModel() const { return model_; }
    // The header images (the header arrows).
    void setHeaderImages(const ImageList* images) { model_.setHeaderImages(images); }

    // Replaces rows and headers; the columns start at their built widths and the list at its
    // top-left corner.
    void setList(QVector<ListColumn> columns, std::unique_ptr<EventSequence> events);
    // The headers with their widths on the screen now, for the printed list.
    QVector<PrintColumn> printColumns() const;

    // Highlights a row and makes it current, or highlights none for a row that is not there.
    void highlightRow(int row);
    // Replaces the rows as setEvents does, keeping the scroll position and the highlighted row
    // where they were on the screen.
    void replaceEvents(std::unique_ptr<EventSequence> events, bool reversed);

    // Scrolls only up or down: the columns stay where the user put them.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void columnClicked(int column);
    // A click on a row, or Space on the current one.
    void rowChosen(int row);
    // The keys moved the current row here.
    void rowReached(int row);

protected:
    // Home and End go to the first and last row, a page is the rows the view shows, and Left and
    // Right scroll sideways, leaving the current row alone.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The actions added to the list that are visible, at the pointer or, from the keyboard (the
    // menu key, Shift+F10), at the current row; none, no menu.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    // The highlighted row, or -1.
    int highlightedRow() const;
    // The height of a row of one line of text in the list's font and style.
    int textRowHeight() const;
    // Repaints the whole width of a row: its focus frame spans every column.
    void updateRow(int row);

    EventListModel model_;
    // Widths in twips as built, or as the user dragged them: pixels alone would lose the remainder.
    QVector<int> widthsTwips_;
    bool buildingColumns_ = false;
    int highlightedBeforePress_ = -1;
    bool clickedOnRelease_ = false;
};

} // namespace vant
