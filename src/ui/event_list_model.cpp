#include "ui/event_list_model.h"

#include "ui/image_list.h"

#include <QIcon>
#include <algorithm>
#include <climits>

namespace vant {

EventListModel::EventListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void EventListModel::setHeaderImages(const ImageList* images) {
    headerImages_ = images;
    if (!columns_.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
}

void EventListModel::setList(QVector<ListColumn> columns, std::unique_ptr<EventSequence> events) {
    beginResetModel();
    columns_ = std::move(columns);
    replaceRows(std::move(events), false);
    endResetModel();
}

void EventListModel::setEvents(std::unique_ptr<EventSequence> events, bool reversed) {
    // A reset costs the views nothing a row, where an insertion makes a header section for each;
    // the headers keep the sections whose number stays, and so the columns their widths.
    beginResetModel();
    replaceRows(std::move(events), reversed);
    endResetModel();
}

void EventListModel::replaceRows(std::unique_ptr<EventSequence> events, bool reversed) {
    events_ = std::move(events);
    rowCount_ = events_ ? static_cast<int>(std::min<qint64>(events_->size(), INT_MAX)) : 0;
    reversed_ = reversed;
    pages_.clear();
    readFailureSent_ = false;
}

void EventListModel::setReversed(bool reversed) {
    if (reversed == reversed_)
        return;
    // The cached pages stay valid: they are kept by position in the sequence, not on the screen.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    reversed_ = reversed;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(index.isValid() ? this->index(rowCount_ - 1 - index.row(), index.column()) : index);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EventListModel::setHeaderImage(int column, int image) {
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].image = image;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

qint64 EventListModel::position(int row) const {
    return reversed_ ? qint64(rowCount_) - 1 - row : row;
}

const Event* EventListModel::cachedEvent(int row) const {
    if (!events_ || row < 0 || row >= rowCount_)
        return nullptr;
    const qint64 at = position(row);
    const qint64 number = at / pageSize;
    auto page = std::find_if(pages_.begin(), pages_.end(), [number](const Page& p) { return p.number == number; });
    if (page == pages_.end()) {
        std::vector<Event> events;
        try {
            events = readEvents(number * pageSize, pageSize);
        } catch (const std::exception& failure) {
            if (!readFailureSent_) {
                readFailureSent_ = true;
                // Not from inside a paint: whoever shows it may open a modal box.
                auto* self = const_cast<EventListModel*>(this);
                QMetaObject::invokeMethod(
                    self, [self, error = Error::from(failure)] { Q_EMIT self->readFailed(error); },
                    Qt::QueuedConnection);
            }
            return nullptr;
        }
        if (pages_.size() < cachedPages) {
            page = pages_.insert(pages_.end(), Page{});
        } else {
            page = std::min_element(pages_.begin(), pages_.end(),
                                    [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
        }
        page->number = number;
        page->events = std::move(events);
    }
    page->lastUse = ++useCounter_;
    const auto offset = static_cast<std::size_t>(at - number * pageSize);
    return offset < page->events.size() ? &page->events[offset] : nullptr;
}

std::vector<Event> EventListModel::readEvents(qint64 first, qint64 count) const {
    std::vector<Event> events = events_->read(first, count);
    if (ruleReader_)
        ruleReader_(events);
    return events;
}

std::optional<Event> EventListModel::event(int row) const {
    if (const Event* found = cachedEvent(row))
        return *found;
    return std::nullopt;
}

std::vector<QStringList> EventListModel::rowCells(qint64 first, qint64 count) const {
    const qint64 begin = std::clamp<qint64>(first, 0, rowCount_);
    const qint64 end = std::clamp<qint64>(first + count, begin, rowCount_);
    if (!events_ || begin == end)
        return {};
    // Rows begin..end are positions begin..end in the sequence, or the same span counted from its end.
    std::vector<Event> events = reversed_ ? readEvents(rowCount_ - end, end - begin) : readEvents(begin, end - begin);
    if (reversed_)
        std::reverse(events.begin(), events.end());
    std::vector<QStringList> rows;
    rows.reserve(events.size());
    for (const Event& event : events) {
        QStringList cells;
        cells.reserve(columns_.size());
        for (const ListColumn& column : columns_)
            cells.append(fieldText(event, column.field));
        rows.push_back(std::move(cells));
    }
    return rows;
}

int EventListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

int EventListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

Qt::Alignment EventListModel::alignment(int column) const {
    switch (columns_.at(column).alignment) {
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
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (const Event* event = cachedEvent(index.row()))
            return fieldText(*event, columns_.at(index.column()).field);
        return QString();
    case Qt::TextAlignmentRole:
        // The row text always stands left, as in a report list.
        return QVariant::fromValue(index.column() == 0 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                       : alignment(index.column()));
    default:
        return {};
    }
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return columns_.at(section).title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(section));
    case Qt::DecorationRole:
        if (headerImages_ && columns_.at(section).image > 0)
            return headerImages_->image(columns_.at(section).image);
        return {};
    case Qt::ToolTipRole:
        return columns_.at(section).toolTip.isEmpty() ? QVariant() : QVariant(columns_.at(section).toolTip);
    default:
        return {};
    }
}

Qt::ItemFlags EventListModel::flags(const QModelIndex& index) const {
    // A list without children: the view then lays out a million rows without asking each for them.
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren) : Qt::NoItemFlags;
}

} // namespace vant
