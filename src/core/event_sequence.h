#pragma once

#include "core/event.h"

#include <vector>

namespace vant {

// The events of one list, in list order, read by position. A list of a million events is read a
// page at a time, as the user scrolls; a short one is held whole.
class EventSequence {
public:
    virtual ~EventSequence() = default;
    virtual qint64 size() const = 0;
    // The events at positions first to first + count - 1 that exist. Throws Error.
    virtual std::vector<Event> read(qint64 first, qint64 count) const = 0;
};

// The positions begin to end - 1 that a read of count events from first covers in a list of
// size events: never past either end, whatever the numbers.
struct ReadSpan {
    qint64 begin;
    qint64 end;
};
ReadSpan readSpan(qint64 first, qint64 count, qint64 size);

// A list held whole in memory.
class LoadedEvents final : public EventSequence {
public:
    explicit LoadedEvents(std::vector<Event> events)
        : events_(std::move(events)) {}
    qint64 size() const override { return static_cast<qint64>(events_.size()); }
    std::vector<Event> read(qint64 first, qint64 count) const override;

private:
    std::vector<Event> events_;
};

} // namespace vant
