#include "ui/cut_text_tool_tip_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace vant {

bool CutTextToolTipDelegate::isTextCut(const QStyleOptionViewItem& option, const QModelIndex& index,
                                       const QAbstractItemView& view) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (item.text.isEmpty())
        return false;
    const QStyle* style = item.widget ? item.widget->style() : view.style();
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget).intersected(view.viewport()->rect());
    // The style leaves this margin on either side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    return item.fontMetrics.horizontalAdvance(item.text) + 2 * margin > textRect.width();
}

bool CutTextToolTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !view || !index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (!isTextCut(option, index, *view)) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(), option.rect);
    return true;
}

} // namespace vant
