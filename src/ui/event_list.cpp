#include "ui/event_list.h"

#include "ui/twips.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vant {

EventList::EventList(QWidget* parent)
    : QTreeView(parent) {
    setModel(&model_);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    // Lets the view lay out a million rows without asking for each one's size.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    // A zero-width column must take no pixel at all, not the header's minimum.
    header()->setMinimumSectionSize(0);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int pixels) {
        if (!buildingColumns_ && column < widthsTwips_.size())
            widthsTwips_[column] = pixelsToTwips(pixels);
    });
    connect(header(), &QHeaderView::sectionClicked, this, &EventList::columnClicked);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowChosen(index.row());
    });
}

void EventList::setList(QVector<ListColumn> columns, std::unique_ptr<EventSequence> events) {
    buildingColumns_ = true;
    model_.setList(std::move(columns), std::move(events));
    widthsTwips_.clear();
    for (const ListColumn& built : model_.columns()) {
        const int column = static_cast<int>(widthsTwips_.size());
        // The hidden ID column stays hidden: the user cannot drag it open.
        const bool hidden = column == 0 && built.title.isEmpty() && built.widthTwips == 0;
        header()->setSectionResizeMode(column, hidden ? QHeaderView::Fixed : QHeaderView::Interactive);
        header()->resizeSection(column, twipsToPixels(built.widthTwips));
        widthsTwips_.append(built.widthTwips);
    }
    buildingColumns_ = false;
}

QVector<PrintColumn> EventList::printColumns() const {
    QVector<PrintColumn> columns;
    for (qsizetype column = 0; column < model_.columns().size(); ++column)
        columns.append({model_.columns().at(column).title, widthsTwips_.value(column)});
    return columns;
}

void EventList::keyPressEvent(QKeyEvent* event) {
    // The space bar does with the current row what a click does.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        Q_EMIT rowChosen(currentIndex().row());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace vant
