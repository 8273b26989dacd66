#include "ui/event_list.h"

#include "ui/cut_text_tool_tip_delegate.h"
#include "ui/twips.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace vant {

namespace {

bool isMoveKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

EventList::EventList(QWidget* parent)
    : QTreeView(parent) {
    setModel(&model_);
    // Connected after the view and its header, so that both reset while the flag is up.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resettingModel_ = true; });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { resettingModel_ = false; });
    setItemDelegate(new CutTextToolTipDelegate(this));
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
        clickedOnRelease_ = true;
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
    // A new list is read from its start, whatever part of the previous one was in view.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

QVector<PrintColumn> EventList::printColumns() const {
    QVector<PrintColumn> columns;
    for (qsizetype column = 0; column < model_.columns().size(); ++column)
        columns.append({model_.columns().at(column).title, widthsTwips_.value(column)});
    return columns;
}

int EventList::highlightedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void EventList::highlightRow(int row) {
    const QModelIndex index = model_.index(row, 0);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void EventList::replaceEvents(std::unique_ptr<EventSequence> events, bool reversed) {
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const int highlighted = highlightedRow();
    model_.setEvents(std::move(events), reversed);
    // Laid out now, so that the scroll bars have the new list's range.
    doItemsLayout();
    if (highlighted >= 0 && highlighted < model_.rowCount())
        highlightRow(highlighted);
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

void EventList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int left = horizontalScrollBar()->value();
    QTreeView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(left);
}

void EventList::doItemsLayout() {
    if (resettingModel_) {
        scheduleDelayedItemsLayout();
        return;
    }
    QTreeView::doItemsLayout();
}

void EventList::keyPressEvent(QKeyEvent* event) {
    // The space bar does with the current row what a click does.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        const int row = currentIndex().row();
        highlightRow(row);
        Q_EMIT rowChosen(row);
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (!after.isValid())
        return;
    // A list given the focus has a current row that is not highlighted yet: Home on the first
    // row moves nowhere, and still picks it.
    const bool moved = !before.isValid() || after.row() != before.row();
    if (moved || (isMoveKey(event->key()) && highlightedRow() != after.row())) {
        highlightRow(after.row());
        Q_EMIT rowReached(after.row());
    }
}

void EventList::mousePressEvent(QMouseEvent* event) {
    highlightedBeforePress_ = highlightedRow();
    // Only the left button picks a row; the others would move the current row without it.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void EventList::mouseMoveEvent(QMouseEvent* event) {
    // A move with a button held would drag the current row away from the highlighted one.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void EventList::mouseReleaseEvent(QMouseEvent* event) {
    clickedOnRelease_ = false;
    QTreeView::mouseReleaseEvent(event);
    // A press highlights its row even when the button comes up elsewhere: that row is chosen too.
    const int row = highlightedRow();
    if (!clickedOnRelease_ && row >= 0 && row != highlightedBeforePress_)
        Q_EMIT rowChosen(row);
    highlightedBeforePress_ = -1;
}

QItemSelectionModel::SelectionFlags EventList::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // No Ctrl+click to take the highlight off.
    if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

} // namespace vant
