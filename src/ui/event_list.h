#pragma once

#include "print/print_layout.h"
#include "ui/event_list_model.h"

#include <QTreeView>

namespace vant {

// The event list: a report view of rows under column headers, over EventListModel.
// columnClicked, rowChosen and rowReached come from the user only. The highlighted row is always
// the current one: it moves by a click or a key, never by a drag, a right click or Ctrl+click.
class EventList : public QTreeView {
    Q_OBJECT

public:
    explicit EventList(QWidget* parent = nullptr);

    EventListModel& listModel() { return model_; }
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
    // Lays out the rows, but not while the model is being reset (see resettingModel_).
    void doItemsLayout() override;

Q_SIGNALS:
    void columnClicked(int column);
    // A click on a row, or Space on the current one.
    void rowChosen(int row);
    // The keys moved the current row here.
    void rowReached(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    // The highlighted row, or -1.
    int highlightedRow() const;

    EventListModel model_;
    // Widths in twips as built, or as the user dragged them: pixels alone would lose the remainder.
    QVector<int> widthsTwips_;
    bool buildingColumns_ = false;
    // The header's own reset asks for a layout of every row before the view's reset throws it
    // away: while the model resets, the layout waits, so that a new list is laid out once.
    bool resettingModel_ = false;
    int highlightedBeforePress_ = -1;
    bool clickedOnRelease_ = false;
};

} // namespace vant
