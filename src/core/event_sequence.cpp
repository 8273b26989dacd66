#include "core/event_sequence.h"

#include <algorithm>
#include <limits>

namespace vant {

ReadSpan readSpan(qint64 first, qint64 count, qint64 size) {
    const qint64 begin = std::clamp<qint64>(first, 0, size);
    // "Everything from first" may come as the largest count: the sum must not wrap.
    qint64 last = 0;
    if (__builtin_add_overflow(first, std::max<qint64>(count, 0), &last))
        last = std::numeric_limits<qint64>::max();
    return {begin, std::clamp<qint64>(last, begin, size)};
}

std::vector<Event> LoadedEvents::read(qint64 first, qint64 count) const {
    const auto [begin, end] = readSpan(first, count, size());
    return {events_.begin() + begin, events_.begin() + end};
}

} // namespace vant
