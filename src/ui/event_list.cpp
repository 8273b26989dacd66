#include "ui/event_list.h"

#include "ui/cut_text_tool_tip_delegate.h"
#include "ui/twips.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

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

// Draws no focus frame around a single cell: the list draws one around the current row.
class RowFocusDelegate : public CutTextToolTipDelegate {
public:
    using CutTextToolTipDelegate::CutTextToolTipDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        item.state &= ~QStyle::State_HasFocus;
        CutTextToolTipDelegate::paint(painter, item, index);
    }
};

} // namespace

EventList::EventList(QWidget* parent)
    : QTableView(parent) {
    setModel(&model_);
    setItemDelegate(new RowFocusDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves any other control of the window.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    // Sideways a pixel at a time, so that the columns start where the scroll bar says.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows of one height that nobody resizes: the rows have no header to drag.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(textRowHeight());
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A zero-width column must take no pixel at all, not the header's minimum.
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int pixels) {
        if (!buildingColumns_ && column < widthsTwips_.size())
            widthsTwips_[column] = pixelsToTwips(pixels);
    });
    connect(header, &QHeaderView::sectionClicked, this, &EventList::columnClicked);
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
        horizontalHeader()->setSectionResizeMode(column, hidden ? QHeaderView::Fixed : QHeaderView::Interactive);
        horizontalHeader()->resizeSection(column, twipsToPixels(built.widthTwips));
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
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(left);
}

int EventList::textRowHeight() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
}

void EventList::updateRow(int row) {
    if (row >= 0)
        viewport()->update(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

QModelIndex EventList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const int rows = model_.rowCount();
    // Without a current row any key makes the first one current.
    if (!current.isValid() || rows == 0)
        return QTableView::moveCursor(action, modifiers);
    const int row = current.row();
    const int height = std::max(1, rowHeight(row));
    const int view = viewport()->height();
    switch (action) {
    case MoveHome:
        return current.siblingAtRow(0);
    case MoveEnd:
        return current.siblingAtRow(rows - 1);
    case MovePageUp:
        // The row a view's height above the current one's top.
        return current.siblingAtRow(std::max(0, row - (view + height - 1) / height));
    case MovePageDown:
        return current.siblingAtRow(std::min(rows - 1, row + view / height));
    case MoveLeft:
    case MoveRight: {
        QScrollBar* bar = horizontalScrollBar();
        const bool back = (action == MoveLeft) != isRightToLeft();
        bar->setValue(bar->value() + (back ? -bar->singleStep() : bar->singleStep()));
        return current;
    }
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}

void EventList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    updateRow(previous.row());
    updateRow(current.row());
    QTableView::currentChanged(current, previous);
}

void EventList::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid())
        return;
    // One frame around the whole current row, drawn whether the focus came by the keyboard or not.
    QStyleOptionViewItem item;
    initViewItemOption(&item);
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(item);
    frame.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    frame.backgroundColor = item.palette.color(
        group, selectionModel()->isRowSelected(current.row()) ? QPalette::Highlight : QPalette::Window);
    const QRect row(-horizontalHeader()->offset(), rowViewportPosition(current.row()), horizontalHeader()->length(),
                    rowHeight(current.row()));
    frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(), row);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter);
}

void EventList::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        verticalHeader()->setDefaultSectionSize(textRowHeight());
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
    // Shift+F10 opens the context menu, as the menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    const int sideways = horizontalScrollBar()->value();
    QTableView::keyPressEvent(event);
    // Left or Right that scrolled is taken; at the end of the scroll bar it goes on to the window.
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && horizontalScrollBar()->value() != sideways)
        event->accept();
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
    QTableView::mousePressEvent(event);
}

void EventList::mouseMoveEvent(QMouseEvent* event) {
    // A move with a button held would drag the current row away from the highlighted one.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void EventList::mouseReleaseEvent(QMouseEvent* event) {
    clickedOnRelease_ = false;
    QTableView::mouseReleaseEvent(event);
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

void EventList::contextMenuEvent(QContextMenuEvent* event) {
    QList<QAction*> shown;
    for (QAction* action : actions())
        if (action->isVisible())
            shown << action;
    if (shown.isEmpty()) {
        event->ignore();
        return;
    }
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect row = visualRect(currentIndex());
        at = viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0));
    }
    QMenu::exec(shown, at, nullptr, this);
}

} // namespace vant
