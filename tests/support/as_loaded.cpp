#include "support/as_loaded.h"

#include "core/event_sequence.h"
#include "store/event_store.h"

#include <algorithm>

namespace vant::test {

std::optional<Event> loadedEvent(const EventStore& store, qint64 id) {
    const std::unique_ptr<EventSequence> all = store.all();
    const std::vector<Event> events = all->read(0, all->size());
    const auto found = std::find_if(events.begin(), events.end(), [id](const Event& e) { return e.id == id; });
    if (found == events.end())
        return std::nullopt;
    return *found;
}

bool updateLoaded(EventStore& store, qint64 id, const Event& changed) {
    const std::optional<Event> loaded = loadedEvent(store, id);
    return loaded && store.updateIfUnchanged(*loaded, changed);
}

bool removeLoaded(EventStore& store, qint64 id) {
    const std::optional<Event> loaded = loadedEvent(store, id);
    return loaded && store.removeIfUnchanged(*loaded);
}

} // namespace vant::test
