#include "core/event_sequence.h"

#include <algorithm>

namespace vant {

std::vector<Event> LoadedEvents::read(qint64 first, qint64 count) const {
    const qint64 begin = std::clamp<qint64>(first, 0, size());
    const qint64 end = std::clamp<qint64>(first + std::max<qint64>(count, 0), begin, size());
    return {events_.begin() + begin, events_.begin() + end};
}

} // namespace vant
