#pragma once

#include "core/event_sequence.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <algorithm>
#include <optional>
#include <vector>

namespace vant {

// One event as HeldEvents keeps it: its text in UTF-8, valid while the list lives.
struct HeldEvent {
    qint64 id = 0;
    QDate due;
    qint64 repeatDays = 0;
    QByteArrayView text;
    std::optional<QDate> lastMoved;

    // The event with its text as a QString.
    Event toEvent() const;
};

// A list of events held whole in little memory: each event's fields side by side and every text
// in UTF-8 in one block, for a reader of a million rows that would not make a QString of each.
class HeldEvents final : public EventSequence {
public:
    explicit HeldEvents(std::size_t count);

    qint64 size() const override { return qint64(rows_.size()); }
    std::vector<Event> read(qint64 first, qint64 count) const override;
    HeldEvent at(qint64 index) const;

    // Puts an event at index, which is below the count; text is UTF-8 as the book stores it, a
    // sequence that is not valid becoming the replacement character as QString::fromUtf8 makes it.
    void hold(std::size_t index, const HeldEvent& event);
    // Keeps only the first count events.
    void keepFirst(std::size_t count) { rows_.resize(std::min(count, rows_.size())); }

private:
    struct Row {
        qint64 id = 0;
        QDate due;
        qint64 repeatDays = 0;
        QDate lastMoved;
        quint32 textBlock = 0;
        quint32 textStart = 0;
        qint32 textLength = 0;
        bool hasLastMoved = false;
    };
    std::vector<Row> rows_;
    // The texts, in blocks that are never moved once filled: one growing block would be copied
    // as it grows, holding twice the texts for a while.
    std::vector<QByteArray> textBlocks_;
};

} // namespace vant
