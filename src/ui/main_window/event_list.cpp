#include "ui/main_window/event_list.h"

#include "ui/twips.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vant {

EventList::EventList(QWidget* parent)
    : QTreeView(parent)
{
    setModel(&model_);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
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
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { Q_EMIT columnClick(column); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT itemClick(index.row());
    });
}

void EventList::setColumns(QVector<ListHeader> headers)
{
    model_.setLayout(std::move(headers));
    const QVector<ListHeader>& built = model_.headers();
    for (int column = 0; column < built.size(); ++column)
        header()->resizeSection(column, twipsToPixels(built.at(column).widthTwips));
}

int EventList::columnWidthTwips(int column) const { return pixelsToTwips(header()->sectionSize(column)); }

QVector<PrintColumn> EventList::printColumns() const
{
    QVector<PrintColumn> columns;
    for (int column = 0; column < model_.columnCount(); ++column)
        columns.append({model_.headers().at(column).text, columnWidthTwips(column)});
    return columns;
}

void EventList::keyPressEvent(QKeyEvent* event)
{
    // The space bar does with the current row what a click does.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        Q_EMIT itemClick(currentIndex().row());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace vant
