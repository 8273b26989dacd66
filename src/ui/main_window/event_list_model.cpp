#include "ui/main_window/event_list_model.h"

#include "ui/image_list.h"

namespace vant {

void EventListModel::setLayout(QVector<ListHeader> headers, std::vector<ListRow> rows) {
    beginResetModel();
    headers_ = std::move(headers);
    rows_ = std::move(rows);
    endResetModel();
}

void EventListModel::setRows(std::vector<ListRow> rows) {
    // Row removal and insertion, not a reset, so that the header and its widths are left alone.
    if (!rows_.empty()) {
        beginRemoveRows({}, 0, static_cast<int>(rows_.size()) - 1);
        rows_.clear();
        endRemoveRows();
    }
    if (!rows.empty()) {
        beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
        rows_ = std::move(rows);
        endInsertRows();
    }
}

void EventListModel::setHeaderImage(int column, int image) {
    if (column < 0 || column >= headers_.size())
        return;
    headers_[column].image = image;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString EventListModel::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    const ListRow& cells = rows_[static_cast<std::size_t>(row)];
    return column < cells.size() ? cells.at(column) : QString();
}

int EventListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EventListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

Qt::Alignment EventListModel::alignment(int column) const {
    switch (headers_.at(column).alignment) {
    case ColumnAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlignment::Centre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ColumnAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= headers_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // The row text always stands left, as in a report list.
        return QVariant::fromValue(index.column() == 0 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                       : alignment(index.column()));
    default:
        return {};
    }
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return headers_.at(section).text;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(section));
    case Qt::DecorationRole:
        if (headerImages_ && headers_.at(section).image > 0)
            return headerImages_->image(headers_.at(section).image);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags EventListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

} // namespace vant
