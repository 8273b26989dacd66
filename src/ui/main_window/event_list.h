#pragma once

#include "print/print_layout.h"
#include "ui/main_window/event_list_model.h"

#include <QTreeView>

namespace vant {

// The event list: a report view of rows under column headers, over EventListModel.
// columnClick and itemClick come from the user only.
class EventList : public QTreeView {
    Q_OBJECT

public:
    explicit EventList(QWidget* parent = nullptr);

    EventListModel& listModel() { return model_; }
    const EventListModel& listModel() const { return model_; }
    // The header images (the list's column-header image list).
    void setColumnHeaderIcons(const ImageList* images) { model_.setHeaderImages(images); }

    // Clears rows and headers and puts new headers at their built widths.
    void setColumns(QVector<ListHeader> headers);
    // A header's width on the screen now, in twips.
    int columnWidthTwips(int column) const;
    QVector<PrintColumn> printColumns() const;

Q_SIGNALS:
    void columnClick(int column);
    void itemClick(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    EventListModel model_;
    // Widths in twips as built, or as the user dragged them: pixels alone would lose the remainder.
    QVector<int> widthsTwips_;
    bool buildingColumns_ = false;
};

} // namespace vant
