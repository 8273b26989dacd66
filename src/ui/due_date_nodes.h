#pragma once

#include "core/event.h"

#include <QDate>
#include <QFutureWatcher>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vant {

class EventStore;
class IndexTree;

// Keeps the date nodes of the index as a full rebuild from the book would leave them: a save or a
// delete checks at once the dates it touched, and the dates that today's list moved events away
// from or onto since the last check, then reads every date again off the window's thread. Until
// the first change the moved dates show as they were, as they would after a rebuild before the move.
class DueDateNodes {
public:
    DueDateNodes(IndexTree& tree, const EventStore& store);
    // Waits for a read under way: its connection is not to outlive the window that owns the book.
    ~DueDateNodes();
    DueDateNodes(const DueDateNodes&) = delete;
    DueDateNodes& operator=(const DueDateNodes&) = delete;

    // Reads every date into the tree; the dates show as they were before today's list moved its
    // events. Throws Error.
    void load();
    // Starts the same read on another thread and its own connection, so that start-up shows
    // today's list without waiting for a large book's dates; ready is called back on this thread
    // when the read ends, and should call finishLoad.
    void loadInBackground(std::function<void()> ready);
    // Shows the dates read in the background, or reads them here when that read failed, so that
    // the failure is told. Nothing when the dates were loaded meanwhile. Throws Error.
    void finishLoad();
    bool isLoaded() const { return loaded_; }
    // Whether a read of every date started by refresh or reread has not ended yet.
    bool isRereading() const { return reread_.isRunning(); }
    // Today's list has listed these events and moved those not due today.
    void noteRollForward(QDate today, const std::vector<Event>& listed);
    // After a change to the book: the nodes of these dates, and of every date noted since the last
    // refresh, as they are in the book now; the dates folded, as after a rebuild. Then every date
    // is read again on another thread, so that the dates another program added or emptied follow
    // too, as soon as that read ends.
    void refresh(const std::vector<QDate>& changed);
    // After another connection changed the book: every date read again on another thread, the
    // nodes updated by difference when the read ends, nothing folded.
    void reread();

private:
    void show(const std::vector<QDate>& dates);
    // The nodes become the dates read again, keeping those that stay with their selection; a
    // read that failed changes nothing, and the next change reads again.
    void applyReread();

    IndexTree& tree_;
    const EventStore& store_;
    bool loaded_ = false;
    // The dates whose node may no longer match the book.
    std::set<QDate> unchecked_;
    // For dates noted before the load: whether each had a node before its events moved.
    std::map<QDate, bool> shownBeforeLoad_;
    // The background reads, of start-up and after a change; they own nothing of this object, so
    // they may outlive it. A new read after a change replaces the one still running.
    QFutureWatcher<std::vector<QDate>> background_;
    QFutureWatcher<std::vector<QDate>> reread_;
};

} // namespace vant
