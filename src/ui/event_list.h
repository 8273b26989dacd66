#pragma once

#include "print/print_layout.h"
#include "ui/event_list_model.h"

#include <QTreeView>

namespace vant {

// The event list: a report view of rows under column headers, over EventListModel.
// columnClicked and rowChosen come from the user only.
class EventList : public QTreeView {
    Q_OBJECT

public:
    explicit EventList(QWidget* parent = nullptr);

    EventListModel& listModel() { return model_; }
    const EventListModel& listModel() const { return model_; }
    // The header images (the header arrows).
    void setHeaderImages(const ImageList* images) { model_.setHeaderImages(images); }

    // Replaces rows and headers; the columns start at their built widths.
    void setList(QVector<ListColumn> columns, std::unique_ptr<EventSequence> events);
    // The headers with their widths on the screen now, for the printed list.
    QVector<PrintColumn> printColumns() const;

Q_SIGNALS:
    void columnClicked(int column);
    // A click on a row, or the space bar on the current one.
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    EventListModel model_;
    // Widths in twips as built, or as the user dragged them: pixels alone would lose the remainder.
    QVector<int> widthsTwips_;
    bool buildingColumns_ = false;
};

} // namespace vant
