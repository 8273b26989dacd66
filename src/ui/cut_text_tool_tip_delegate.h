#pragma once

#include <QStyledItemDelegate>

namespace vant {

// Draws items as usual; an item whose text does not fit the part of it in view shows the whole
// text as its tooltip.
class CutTextToolTipDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // Whether the text of an item laid out in option is cut where view shows it.
    bool isTextCut(const QStyleOptionViewItem& option, const QModelIndex& index, const QAbstractItemView& view) const;
};

} // namespace vant
