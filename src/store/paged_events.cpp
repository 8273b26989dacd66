#include "store/paged_events.h"

#include "store/event_row.h"

#include <algorithm>

namespace vant {

PagedEvents::PagedEvents(const Database& database, const PagedQuery& query, std::optional<qint64> today)
    : database_(database)
    , query_(query)
    , today_(today) {
    Statement size = database_.prepare(query_.size);
    if (today_)
        size.bind(1, *today_);
    size_ = size.step() ? size.integer(0) : 0;
}

std::vector<Event> PagedEvents::read(qint64 first, qint64 count) const {
    const qint64 begin = std::clamp<qint64>(first, 0, size_);
    const qint64 end = std::clamp<qint64>(first + std::max<qint64>(count, 0), begin, size_);
    std::vector<Event> events;
    if (begin == end)
        return events;
    events.reserve(static_cast<std::size_t>(end - begin));
    // The skipped rows cost a step each along the index: walk from the nearer end.
    const bool fromStart = begin <= size_ - end;
    Statement page = database_.prepare(fromStart ? query_.forward : query_.backward);
    page.bind(1, end - begin).bind(2, fromStart ? begin : size_ - end);
    if (today_)
        page.bind(3, *today_);
    while (page.step())
        events.push_back(readEvent(page));
    if (!fromStart)
        std::reverse(events.begin(), events.end());
    return events;
}

} // namespace vant
