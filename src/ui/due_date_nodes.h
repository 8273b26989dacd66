#pragma once

#include "core/event.h"

#include <QDate>
#include <map>
#include <set>
#include <vector>

namespace vant {

class EventStore;
class IndexTree;

// Keeps the date nodes of the index as a full rebuild from the book would leave them, without
// reading every date again: a save or a delete checks only the dates it touched, and the dates
// that today's list moved events away from or onto since the last check. Until then those
// dates show as they were, as they would after a rebuild before the move.
class DueDateNodes {
public:
    DueDateNodes(IndexTree& tree, const EventStore& store);

    // Reads every date into the tree. Start-up leaves this until today's list is on the screen; the
    // dates show as they were before that list moved its events.
    void load();
    bool isLoaded() const { return loaded_; }
    // Today's list has listed these events and moved those not due today.
    void noteRollForward(QDate today, const std::vector<Event>& listed);
    // After a change to the book: the nodes of these dates, and of every date noted since the last
    // refresh, as they are in the book now; the dates folded, as after a rebuild.
    void refresh(const std::vector<QDate>& changed);

private:
    IndexTree& tree_;
    const EventStore& store_;
    bool loaded_ = false;
    // The dates whose node may no longer match the book.
    std::set<QDate> unchecked_;
    // For dates noted before the load: whether each had a node before its events moved.
    std::map<QDate, bool> shownBeforeLoad_;
};

} // namespace vant
