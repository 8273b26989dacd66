#include "ui/due_date_nodes.h"

#include "store/event_store.h"
#include "ui/index_tree.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace vant {

DueDateNodes::DueDateNodes(IndexTree& tree, const EventStore& store)
    : tree_(tree)
    , store_(store) {
    QObject::connect(&reread_, &QFutureWatcher<std::vector<QDate>>::finished, &reread_, [this] { applyReread(); });
}

DueDateNodes::~DueDateNodes() {
    // A read that failed keeps its exception, which waiting throws again: out of a destructor,
    // that would end the program.
    for (QFutureWatcher<std::vector<QDate>>* read : {&background_, &reread_}) {
        try {
            read->waitForFinished();
        } catch (const std::exception&) {
            // Its failure was told, or not worth telling, when it ended.
        }
    }
}

void DueDateNodes::load() {
    show(store_.dueDates());
}

void DueDateNodes::loadInBackground(std::function<void()> ready) {
    QObject::connect(&background_, &QFutureWatcher<std::vector<QDate>>::finished, &background_, std::move(ready));
    background_.setFuture(QtConcurrent::run(store_.dueDatesReader()));
}

void DueDateNodes::finishLoad() {
    if (loaded_ || !background_.isFinished())
        return;
    std::vector<QDate> dates;
    try {
        dates = background_.result();
    } catch (const std::exception&) {
        // Read again on the program's own connection, whose failure is the one to tell.
        load();
        return;
    }
    show(dates);
}

void DueDateNodes::show(const std::vector<QDate>& dates) {
    tree_.setDueDates(dates);
    for (const auto& [date, shown] : shownBeforeLoad_)
        tree_.showDueDate(date, shown);
    shownBeforeLoad_.clear();
    loaded_ = true;
}

void DueDateNodes::noteRollForward(QDate today, const std::vector<Event>& listed) {
    const bool moved = std::any_of(listed.begin(), listed.end(), [today](const Event& e) { return e.due != today; });
    if (!moved)
        return;
    const bool dueToday = std::any_of(listed.begin(), listed.end(), [today](const Event& e) { return e.due == today; });
    for (const Event& event : listed) {
        if (event.due == today)
            continue;
        unchecked_.insert(event.due);
        if (!loaded_)
            shownBeforeLoad_.try_emplace(event.due, true);
    }
    unchecked_.insert(today);
    if (!loaded_)
        shownBeforeLoad_.try_emplace(today, dueToday);
}

void DueDateNodes::refresh(const std::vector<QDate>& changed) {
    if (!loaded_)
        load();
    unchecked_.insert(changed.begin(), changed.end());
    for (QDate date : unchecked_)
        tree_.showDueDate(date, store_.hasEventsOn(date));
    unchecked_.clear();
    tree_.foldDueDates();
    reread_.setFuture(QtConcurrent::run(store_.dueDatesReader()));
}

void DueDateNodes::reread() {
    if (!loaded_)
        return;
    reread_.setFuture(QtConcurrent::run(store_.dueDatesReader()));
}

void DueDateNodes::applyReread() {
    std::vector<QDate> dates;
    try {
        dates = reread_.result();
    } catch (const std::exception&) {
        return;
    }
    tree_.updateDueDates(dates);
}

} // namespace vant
