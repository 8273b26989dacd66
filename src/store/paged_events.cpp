#include "store/paged_events.h"

#include "core/day_number.h"
#include "store/event_row.h"

#include <algorithm>
#include <limits>

namespace vant {

namespace {

// Enough for every page edge of a million-event list read a page at a time.
constexpr std::size_t maximumAnchors = 32768;

} // namespace

PagedEvents::PagedEvents(const Database& database, const PagedQuery& query, std::optional<qint64> today,
                         std::optional<qint64> knownSize, std::optional<qint64> endKey)
    : database_(database)
    , query_(query)
    , today_(today)
    , endKey_(endKey) {
    if (knownSize) {
        size_ = *knownSize;
        return;
    }
    Statement size = database_.prepare(query_.size);
    if (today_)
        size.bind(":today", *today_);
    size_ = size.step() ? size.integer(0) : 0;
}

qint64 PagedEvents::keyOf(const Event& event) const {
    const qint64 due = toDayNumber(event.due);
    return query_.key == PageKey::DueDate ? due : due + event.repeatDays;
}

void PagedEvents::remember(qint64 position, const Event& event) const {
    if (anchors_.size() >= maximumAnchors)
        anchors_.clear();
    anchors_[position] = Anchor{keyOf(event), event.id};
}

std::vector<Event> PagedEvents::read(qint64 first, qint64 count) const {
    const auto [begin, end] = readSpan(first, count, size_);
    std::vector<Event> events;
    if (begin == end)
        return events;
    events.reserve(static_cast<std::size_t>(end - begin));

    // Each skipped row costs a step along the index: start from the known row nearest the page.
    // Forward: after the last known row before the page (or from the start).
    qint64 after = -1;
    Anchor afterAnchor{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()};
    auto known = anchors_.lower_bound(begin);
    if (known != anchors_.begin()) {
        const auto previous = std::prev(known);
        after = previous->first;
        afterAnchor = previous->second;
    }
    // Backward: before the first known row after the page (or from the end, below its key).
    qint64 before = size_;
    Anchor beforeAnchor = endKey_ ? Anchor{*endKey_, std::numeric_limits<qint64>::min()}
                                  : Anchor{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    known = anchors_.lower_bound(end);
    if (known != anchors_.end()) {
        before = known->first;
        beforeAnchor = known->second;
    }
    const qint64 forwardSkip = begin - after - 1;
    const qint64 backwardSkip = before - end;
    const bool forward = forwardSkip <= backwardSkip;
    const Anchor& anchor = forward ? afterAnchor : beforeAnchor;

    // Prepared once: printing a long list reads thousands of pages.
    std::optional<Statement>& prepared = forward ? forwardPage_ : backwardPage_;
    if (!database_.isOpen()) {
        // A statement outlives its closed connection without a word: fail as a new one would.
        forwardPage_.reset();
        backwardPage_.reset();
    }
    if (!prepared)
        prepared.emplace(database_.prepare(forward ? query_.forward : query_.backward));
    Statement& page = *prepared;
    page.reset();
    page.bind(":count", end - begin).bind(":skip", forward ? forwardSkip : backwardSkip);
    if (today_)
        page.bind(":today", *today_);
    page.bind(":key", anchor.key).bind(":id", anchor.id);
    while (page.step())
        events.push_back(readEvent(page));
    if (!forward)
        std::reverse(events.begin(), events.end());
    if (!events.empty()) {
        remember(begin, events.front());
        remember(begin + qint64(events.size()) - 1, events.back());
    }
    return events;
}

} // namespace vant
