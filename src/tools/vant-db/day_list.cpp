#include "tools/vant-db/day_list.h"

#include "store/event_store.h"

#include <map>
#include <set>

namespace vant {

std::vector<DayList> dayListsFrom(const EventStore& store, QDate first, int count) {
    // The events moved forward on an earlier day of the range, by the day they come back. Their
    // rows in the book still hold the old due date, so the book itself no longer finds them.
    std::multimap<QDate, Event> comingBack;
    std::set<qint64> moved;
    std::vector<DayList> lists;
    lists.reserve(static_cast<size_t>(count));
    for (int offset = 0; offset < count; ++offset) {
        DayList list{first.addDays(offset), {}};
        for (Event& event : store.listedOn(list.day)) {
            if (!moved.contains(event.id))
                list.events.push_back(std::move(event));
        }
        const auto [from, to] = comingBack.equal_range(list.day);
        for (auto at = from; at != to; ++at)
            list.events.push_back(at->second);
        comingBack.erase(from, to);
        for (const Event& event : list.events) {
            // As the roll-forward does: an event listed by its repetition now falls due that day,
            // unless that would move it back (a negative interval): it still comes on its own day.
            if (event.due >= list.day)
                continue;
            Event next = event;
            next.due = list.day;
            next.repeatDays = next.repeatDaysFrom(list.day);
            moved.insert(next.id);
            comingBack.emplace(next.nextRepetition(), std::move(next));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

} // namespace vant
