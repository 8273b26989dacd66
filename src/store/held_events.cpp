#include "store/held_events.h"

#include <QString>
#include <algorithm>

namespace vant {

namespace {
constexpr qsizetype textBlockLength = 1 << 20;
} // namespace

Event HeldEvent::toEvent() const {
    return Event{id, due, repeatDays, QString::fromUtf8(text), lastMoved};
}

HeldEvents::HeldEvents(std::size_t count)
    : rows_(count) {}

std::vector<Event> HeldEvents::read(qint64 first, qint64 count) const {
    const auto [begin, end] = readSpan(first, count, size());
    std::vector<Event> events;
    events.reserve(std::size_t(end - begin));
    for (qint64 i = begin; i < end; ++i)
        events.push_back(at(i).toEvent());
    return events;
}

HeldEvent HeldEvents::at(qint64 index) const {
    const Row& row = rows_[std::size_t(index)];
    const QByteArray& block = textBlocks_[row.textBlock];
    return HeldEvent{row.id, row.due, row.repeatDays, QByteArrayView(block.constData() + row.textStart, row.textLength),
                     row.hasLastMoved ? std::optional(row.lastMoved) : std::nullopt};
}

void HeldEvents::hold(std::size_t index, const HeldEvent& event) {
    Row& row = rows_.at(index);
    row.id = event.id;
    row.due = event.due;
    row.repeatDays = event.repeatDays;
    row.hasLastMoved = event.lastMoved.has_value();
    row.lastMoved = event.lastMoved.value_or(QDate());
    const QByteArray converted = event.text.isValidUtf8() ? QByteArray() : QString::fromUtf8(event.text).toUtf8();
    const QByteArrayView text = converted.isNull() ? event.text : QByteArrayView(converted);
    if (textBlocks_.empty() || textBlocks_.back().size() + text.size() > textBlocks_.back().capacity()) {
        textBlocks_.emplace_back();
        textBlocks_.back().reserve(std::max<qsizetype>(textBlockLength, text.size()));
    }
    QByteArray& block = textBlocks_.back();
    row.textBlock = quint32(textBlocks_.size() - 1);
    row.textStart = quint32(block.size());
    row.textLength = qint32(text.size());
    block += text;
}

} // namespace vant
