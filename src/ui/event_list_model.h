#pragma once

#include "core/error.h"
#include "core/event_sequence.h"
#include "ui/list_column.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vant {

class ImageList;

// The rows and headers of the event list. The rows are the events of a sequence, read a page at
// a time when the view first shows them and formatted only then, so that a list of a million
// events opens as fast as one of ten.
class EventListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit EventListModel(QObject* parent = nullptr);

    void setHeaderImages(const ImageList* images);
    // Gives the events of each page read their calendar rules, which the sequences do not carry.
    void setRuleReader(std::function<void(std::vector<Event>&)> reader) { ruleReader_ = std::move(reader); }

    // Replaces columns and rows together.
    void setList(QVector<ListColumn> columns, std::unique_ptr<EventSequence> events);
    // Replaces the rows and keeps the columns (and the widths the user gave them). Reversed shows
    // the sequence from its end.
    void setEvents(std::unique_ptr<EventSequence> events, bool reversed = false);
    // Shows the same events from the other end (reversed) or in their own order, without
    // reading them again.
    void setReversed(bool reversed);
    void setHeaderImage(int column, int image);

    const QVector<ListColumn>& columns() const { return columns_; }
    // The sequence the rows show, null before the first list; shown from its end when reversed.
    const EventSequence* events() const { return events_.get(); }
    bool isReversed() const { return reversed_; }
    // The event on a row; nothing when there is none or it could not be read.
    std::optional<Event> event(int row) const;
    // The texts of rows first to first + count - 1, every column, read in one go: for the
    // printed list, which would only flood the page cache.
    std::vector<QStringList> rowCells(qint64 first, qint64 count) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // A page could not be read while the view was painting; the row shows empty. Sent once a
    // list, through the event loop.
    void readFailed(const vant::Error& error);

private:
    struct Page {
        qint64 number = -1;
        quint64 lastUse = 0;
        std::vector<Event> events;
    };
    static constexpr qint64 pageSize = 128;
    static constexpr std::size_t cachedPages = 64;

    // Inside a reset: the rows of another sequence, none of its pages read yet.
    void replaceRows(std::unique_ptr<EventSequence> events, bool reversed);
    // The position in the sequence of a row on the screen.
    qint64 position(int row) const;
    const Event* cachedEvent(int row) const;
    Qt::Alignment alignment(int column) const;

    // Reads a page of the sequence, with the events' calendar rules.
    std::vector<Event> readEvents(qint64 first, qint64 count) const;

    QVector<ListColumn> columns_;
    std::function<void(std::vector<Event>&)> ruleReader_;
    std::unique_ptr<EventSequence> events_;
    int rowCount_ = 0;
    bool reversed_ = false;
    const ImageList* headerImages_ = nullptr;

    mutable std::vector<Page> pages_;
    mutable quint64 useCounter_ = 0;
    mutable bool readFailureSent_ = false;
};

} // namespace vant
