#pragma once

#include "core/event.h"

#include <optional>

namespace vant {
class EventStore;
}

namespace vant::test {

// The event with this ID as the window loads it, from the store's list of every event; nothing
// when the book has none.
std::optional<Event> loadedEvent(const EventStore& store, qint64 id);

// A save or a delete as the window makes them: the event is loaded first, then changed as loaded.
// False when the book has no such event or the store refused the change.
bool updateLoaded(EventStore& store, qint64 id, const Event& changed);
bool removeLoaded(EventStore& store, qint64 id);

} // namespace vant::test
