#pragma once

#include "core/event_sequence.h"

namespace vant {

class Database;

// A list whose order no index keeps: its event IDs are gathered in list order once, and a page
// reads its events by ID.
class EventsById final : public EventSequence {
public:
    EventsById(const Database& database, std::vector<qint64> ids);

    qint64 size() const override { return static_cast<qint64>(ids_.size()); }
    std::vector<Event> read(qint64 first, qint64 count) const override;

private:
    const Database& database_;
    std::vector<qint64> ids_;
};

} // namespace vant
