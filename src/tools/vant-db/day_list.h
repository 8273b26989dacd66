#pragma once

#include "core/event.h"

#include <QDate>
#include <vector>

namespace vant {

class EventStore;

// The events that today's list shows on one day.
struct DayList {
    QDate day;
    std::vector<Event> events;
};

// Today's list of each of count days from first on, as the program opened every day would show
// them: an event moved forward on one day comes back after its interval again. Nothing is moved
// in the book. The first day's list is exactly EventStore::listedOn(first).
std::vector<DayList> dayListsFrom(const EventStore& store, QDate first, int count);

} // namespace vant
