#include "store/events_by_id.h"

#include "store/event_row.h"

#include <algorithm>

namespace vant {

EventsById::EventsById(const Database& database, std::vector<qint64> ids)
    : database_(database)
    , ids_(std::move(ids)) {}

std::vector<Event> EventsById::read(qint64 first, qint64 count) const {
    const auto [begin, end] = readSpan(first, count, size());
    std::vector<Event> events;
    events.reserve(static_cast<std::size_t>(end - begin));
    Statement byId = database_.prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE ID = :id");
    for (qint64 i = begin; i < end; ++i) {
        byId.bind(":id", ids_[static_cast<std::size_t>(i)]);
        // An event deleted since the list was made is left out.
        if (byId.step())
            events.push_back(readEvent(byId));
        byId.reset();
    }
    return events;
}

} // namespace vant
