#include "sync/calendar_sync.h"

#include "core/day_number.h"
#include "store/sync_ledger.h"
#include "sync/book_read_ahead.h"
#include "sync/calendar_collection.h"
#include "sync/calendar_mapping.h"
#include "sync/event_calendar_writer.h"
#include "sync/outgoing_resource.h"
#include "sync/shown_properties.h"
#include "sync/sync_decision.h"
#include "sync/sync_failure.h"
#include "sync/write_batch.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <map>
#include <tuple>

namespace vant {

namespace {

SyncedValues valuesOf(const Event& event) {
    return {event.due, event.repeatDays, event.text};
}

std::optional<SyncedValues> valuesOf(const std::optional<Event>& event) {
    return event ? std::optional(valuesOf(*event)) : std::nullopt;
}

Event withValues(Event event, const SyncedValues& values) {
    event.due = values.due;
    event.repeatDays = values.repeatDays;
    event.text = values.text;
    return event;
}

// A conflict copy's UID: new, and of the book's own kind.
QString freshUid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@vant");
}

// A server's resource as read, with what the book shows of it.
struct Received {
    RemoteItem item;
    CalendarEvent event;
};

// What the listing says of the states' resources, found by their keys.
struct ListingIndex {
    bool complete = true;
    // Each listed resource's key, decoded once, to its place in the listing.
    QHash<QString, qsizetype> present;
    QSet<QString> removed;

    bool isGone(const SyncItem& item, const QString& key) const {
        if (complete)
            return !item.etag.isEmpty() && !present.contains(key);
        // Made after the token and deleted since: a server may leave such a resource out.
        return removed.contains(key) || (item.createdSinceToken && !item.etag.isEmpty() && !present.contains(key));
    }
};

class CalendarSync {
public:
    CalendarSync(SyncLedger& ledger, CalendarCollection& calendar, const SyncOptions& options,
                 const DecisionObserver& observer)
        : ledger_(ledger)
        , calendar_(calendar)
        , options_(options)
        , observer_(observer) {}

    SyncReport run();

private:
    // Reading the sides.
    ServerReading readingOf(const Received& received) const {
        return {ServerReading::Presence::Listed, received.item.etag, received.event, false, std::nullopt};
    }
    EventSides sidesOf(const std::optional<Event>& local, const std::optional<SyncItem>& state,
                       const ServerReading& server) const {
        return readSides(valuesOf(local), state, server, options_.today);
    }
    SyncAction decideFor(const EventSides& sides) const {
        const SyncAction action = decide(sides.state, sides.book, sides.server, sides.same);
        if (observer_)
            observer_(sides, action);
        return action;
    }
    // The steps of a sync, in order.
    struct StatesInListing {
        QHash<QString, SyncItem> byHref; // the states of the resources listed, by their keys
        std::vector<SyncItem> removed;   // the states whose resources are gone
        int synced = 0;                  // states agreed on
    };
    void indexListing(const CollectionChanges& changes);
    StatesInListing statesInListing(const BookReadAhead& ahead, BookReadAhead::Reading& readAhead) const;
    // The listed resources to read, by their place in the listing.
    std::vector<qsizetype> resourcesToFetch(const CollectionChanges& changes, const QHash<QString, SyncItem>& byHref);
    // Throws SyncFailure MassDelete when the listing would delete too many events.
    void refuseMassDelete(const StatesInListing& states) const;
    void takeInServerChanges(const CollectionChanges& changes, const std::vector<qsizetype>& toFetch,
                             const QHash<QString, SyncItem>& byHref);
    void takeInRemovals(const std::vector<SyncItem>& removed);
    // Moves of events whose repetition the server's copy says, never sent.
    void moveServerEvents();
    void sendBookChanges();

    // One resource that came in, decided with its state and event.
    void takeIn(const Received& received, const SyncItem* listedState);
    // An event of the book with no sync state that a resource of the server stands for: by its UID
    // (the book's own, from before a new set-up) or, on a first sync, by the same values.
    std::optional<Event> unsyncedByUid(const QString& uid);
    std::optional<Event> takeUnsyncedWithValues(const SyncedValues& values);

    // Applying a decision. received is the resource read for it, if one was.
    void apply(SyncAction action, const EventSides& sides, const std::optional<Event>& local, const Received* received);
    static void markIfChangedSinceToken(SyncItem& state, bool changed);
    // The state as the server's resource now stands, for what both will hold.
    SyncItem agreedOn(const EventSides& sides, const Received& received, const std::optional<Event>& local);
    void takeInto(const std::optional<Event>& local, const SyncItem& state, const Received& received);
    void keepBoth(const Event& local, const SyncItem& state, const Received& received);
    // The state, noted with what was read of the server, for a write that follows.
    void noteForWrite(const EventSides& sides, const Received* received);

    // Sending the book's changes.
    void sendNew(const std::vector<Event>& events);
    void sendChanges(const std::vector<std::pair<Event, SyncItem>>& changed);
    // tries: how many more times a refused write may be decided again in this sync.
    void sendChange(const Event& event, SyncItem item, int tries = 1);
    void sendDeletion(const SyncItem& item, int tries = 1);
    // After a refused write: the server's resource read again and decided anew.
    void decideAgain(const Event* local, const SyncItem& item, int tries);

    std::optional<Received> fetchOne(const QString& href);
    std::optional<CalendarEvent> read(const QByteArray& body) const {
        return readCalendarResource(body, options_.today);
    }
    const QString& bookIdentifier() {
        if (bookIdentifier_.isEmpty())
            bookIdentifier_ = ledger_.bookIdentifier();
        return bookIdentifier_;
    }
    QString uidOfBookEvent(qint64 id) { return EventCalendarWriter::bookEventUid(id, bookIdentifier()); }
    // Between steps, so that a program that quits is not held by the book's reads.
    void checkCancelled() const {
        if (options_.cancelled && options_.cancelled->load(std::memory_order_relaxed))
            throw SyncFailure(SyncFailure::Reason::Cancelled, QStringLiteral("sincronizzazione interrotta"));
    }
    void conflict(const QString& text) {
        report_.conflicts << text;
        ledger_.recordConflict({options_.now, text});
    }

    SyncLedger& ledger_;
    CalendarCollection& calendar_;
    const SyncOptions& options_;
    const DecisionObserver& observer_;
    SyncReport report_;
    QString bookIdentifier_;
    ListingIndex listing_;
    // Each listed resource's key, decoded once, until the resources to read are known.
    std::vector<QString> listedKeys_;
    // Whether every change the listing named came into the book: if not, its token is not kept,
    // so that the next sync lists them again.
    bool allTakenIn_ = true;
    // The UIDs of the resources this sync took as an event's: a second resource with one of them is
    // another's duplicate.
    QSet<QString> takenUids_;
    // States whose resource moved to another path in this listing: not deleted with the old one.
    QSet<QString> moved_;
    // The keys of the listed resources that were left alone before.
    QSet<QString> asideKeys_;
    // Events the book deleted because the server no longer lists them.
    int removedByListing_ = 0;
    // New events of the server: a whole calendar comes in at a first sync. A chunk is short enough
    // that no writer waits long for it: 200 events with their copies took 55 ms, 50 take about 15.
    WriteBatch<SyncLedger::ServerEvent> arriving_{
        50, [this](const std::vector<SyncLedger::ServerEvent>& events) { ledger_.addAllFromServer(events); }};
    // What the server took of the book's writes, and the notes of writes to come.
    WriteBatch<SyncLedger::SavedItem> sent_{
        100, [this](const std::vector<SyncLedger::SavedItem>& items) { ledger_.saveItems(items); }};
    static constexpr std::size_t fetchChunk = 200;
    static constexpr std::size_t sendChunk = 200;
    // The UIDs of the conflict copies this sync made.
    QStringList copies_;
    // Read when a first server event needs it: (next occurrence, interval, text) to the event.
    std::optional<std::multimap<std::tuple<qint64, qint64, QString>, Event>> unsynced_;
};

SyncReport CalendarSync::run() {
    const SyncProgress progress = ledger_.progress();
    BookReadAhead ahead(ledger_, options_.today, options_.cancelled);
    const CollectionChanges changes = calendar_.changesSince(progress.syncToken);
    BookReadAhead::Reading& readAhead = ahead.wait();

    indexListing(changes);
    const StatesInListing states = statesInListing(ahead, readAhead);
    const std::vector<qsizetype> toFetch = resourcesToFetch(changes, states.byHref);
    if (!options_.allowMassDelete)
        refuseMassDelete(states);
    takeInServerChanges(changes, toFetch, states.byHref);
    takeInRemovals(states.removed);

    const bool asReadAhead = ahead.stillHolds();
    if (allTakenIn_ && asReadAhead && !readAhead.bookChanged && !readAhead.serverEventsToMove) {
        // Nothing came in, and the book has nothing to send or move: one write.
        ledger_.recordSuccess(options_.now, changes.syncToken);
        return report_;
    }
    if (allTakenIn_)
        ledger_.setSyncToken(changes.syncToken);
    if (!asReadAhead || readAhead.serverEventsToMove)
        moveServerEvents();
    sendBookChanges();
    ledger_.recordSuccess(options_.now);
    return report_;
}

void CalendarSync::indexListing(const CollectionChanges& changes) {
    listing_.complete = changes.complete;
    listedKeys_.reserve(changes.present.size());
    for (qsizetype i = 0; i < qsizetype(changes.present.size()); ++i) {
        listedKeys_.push_back(hrefKey(changes.present[std::size_t(i)].href));
        listing_.present.insert(listedKeys_.back(), i);
    }
    if (!changes.complete)
        for (const QString& href : changes.removed)
            listing_.removed.insert(hrefKey(href));
}

CalendarSync::StatesInListing CalendarSync::statesInListing(const BookReadAhead& ahead,
                                                            BookReadAhead::Reading& readAhead) const {
    StatesInListing states;
    const auto visit = [&](const QString& key, const SyncItem& item) {
        if (item.synced)
            ++states.synced;
        if (listing_.present.contains(key))
            states.byHref.insert(key, item);
        if (listing_.isGone(item, key))
            states.removed.push_back(item);
    };
    // Of a book with more states than are read ahead, they are read a chunk at a time and only those
    // the listing names are kept: a book may have a million of them.
    if (readAhead.states && ahead.stillHolds()) {
        for (const HeldState& state : *readAhead.states)
            visit(state.key, state.item);
    } else {
        ledger_.forEachItem([&](const SyncItem& item) {
            if (!item.href.isEmpty())
                visit(hrefKey(item.href), item);
        });
    }
    readAhead.states.reset();
    return states;
}

std::vector<qsizetype> CalendarSync::resourcesToFetch(const CollectionChanges& changes,
                                                      const QHash<QString, SyncItem>& byHref) {
    // Resources left alone are read again only when they change.
    QHash<QString, QByteArray> aside;
    for (const AsideResource& resource : ledger_.asideResources()) {
        const QString key = hrefKey(resource.href);
        if (listing_.present.contains(key))
            aside.insert(key, resource.etag);
        else if (changes.complete || listing_.removed.contains(key))
            ledger_.removeAside(resource.href);
    }
    asideKeys_ = QSet<QString>(aside.keyBegin(), aside.keyEnd());
    // The listing of a first sync is the whole calendar: only what is needed of it is kept. By path,
    // so that of two resources with one UID the first by path is the one kept.
    std::vector<qsizetype> toFetch;
    for (qsizetype i = 0; i < qsizetype(changes.present.size()); ++i) {
        const QString& key = listedKeys_[std::size_t(i)];
        const QByteArray& etag = changes.present[std::size_t(i)].etag;
        const auto state = byHref.constFind(key);
        const auto set = aside.constFind(key);
        if ((state == byHref.constEnd() || state->etag != etag) && (set == aside.constEnd() || *set != etag))
            toFetch.push_back(i);
    }
    std::sort(toFetch.begin(), toFetch.end(),
              [&](qsizetype a, qsizetype b) { return listedKeys_[std::size_t(a)] < listedKeys_[std::size_t(b)]; });
    listedKeys_ = {};
    return toFetch;
}

void CalendarSync::takeInServerChanges(const CollectionChanges& changes, const std::vector<qsizetype>& toFetch,
                                       const QHash<QString, SyncItem>& byHref) {
    // A chunk at a time, each fetched and read whole before any of it is written: a cut or broken
    // answer changes nothing of its chunk, and the token is kept only once every chunk is in.
    for (std::size_t from = 0; from < toFetch.size(); from += fetchChunk) {
        QStringList hrefs;
        for (std::size_t i = from; i < std::min(toFetch.size(), from + fetchChunk); ++i)
            hrefs << changes.present[std::size_t(toFetch[i])].href;
        std::vector<Received> chunk;
        for (RemoteItem& item : calendar_.fetch(hrefs))
            if (std::optional<CalendarEvent> event = read(item.body))
                chunk.push_back({std::move(item), std::move(*event)});
        for (const Received& received : chunk) {
            checkCancelled();
            const auto state = byHref.constFind(hrefKey(received.item.href));
            takeIn(received, state == byHref.constEnd() ? nullptr : &*state);
        }
    }
    arriving_.flush();
}

void CalendarSync::takeInRemovals(const std::vector<SyncItem>& removed) {
    for (const SyncItem& item : removed) {
        checkCancelled();
        if (moved_.contains(item.uid))
            continue;
        const std::optional<Event> local = item.eventId ? ledger_.event(*item.eventId) : std::nullopt;
        const EventSides sides = sidesOf(local, item, {ServerReading::Presence::Gone, {}, {}, false, {}});
        apply(decideFor(sides), sides, local, nullptr);
    }
    if (options_.allowMassDelete)
        ledger_.forgetRemovals();
    else if (removedByListing_ > 0)
        ledger_.recordRemovals(options_.now, removedByListing_, options_.now.addDays(-1));
}

void CalendarSync::refuseMassDelete(const StatesInListing& states) const {
    // The events the book would delete: those it has not changed since.
    int removals = 0;
    for (const SyncItem& item : states.removed)
        if (const std::optional<Event> local =
                item.synced && item.eventId ? ledger_.event(*item.eventId) : std::nullopt;
            local && sameFromToday(valuesOf(*local), *item.synced, item.ruleInDays, options_.today))
            ++removals;
    if (removals == 0)
        return;
    const int synced = states.synced;
    // Also over the last day: a server that drops a part of the calendar at every sync would
    // otherwise empty the book a part at a time.
    const int recent = ledger_.removalsSince(options_.now.addDays(-1));
    const int inADay = recent + removals;
    const bool everything = removals == synced;
    if (!everything && (inADay <= 10 || inADay * 2 <= synced + recent))
        return;
    const QString what =
        recent == 0 || everything
            ? QStringLiteral("il server non elenca più %1 dei %2 eventi sincronizzati").arg(removals).arg(synced)
            : QStringLiteral("il server non elenca più %1 degli eventi sincronizzati, %2 dei %3 nelle ultime 24 ore")
                  .arg(removals)
                  .arg(inADay)
                  .arg(synced + recent);
    throw SyncFailure(SyncFailure::Reason::MassDelete,
                      what + QStringLiteral(": nessuno è stato eliminato. Se sono stati davvero eliminati, ripetere "
                                            "con --allow-mass-delete."),
                      removals);
}

void CalendarSync::takeIn(const Received& received, const SyncItem* listedState) {
    const QString& uid = received.event.uid;
    ServerReading server = readingOf(received);
    std::optional<SyncItem> state;
    if (listedState) {
        state = *listedState;
    } else if (takenUids_.contains(uid)) {
        server.duplicate = true;
    } else if ((state = ledger_.item(uid))) {
        // A state of this UID: its resource, unless it has one of its own that is still there.
        if (!state->href.isEmpty() && !listing_.isGone(*state, hrefKey(state->href)))
            server.duplicate = true;
        else if (!state->href.isEmpty())
            moved_.insert(uid);
    }
    if (server.duplicate) {
        const EventSides sides = readSides({}, {}, server, options_.today);
        apply(decideFor(sides), sides, std::nullopt, &received);
        return;
    }
    takenUids_.insert(uid);
    if (asideKeys_.contains(hrefKey(received.item.href)))
        ledger_.removeAside(received.item.href);
    std::optional<Event> local;
    if (state && state->eventId)
        local = ledger_.event(*state->eventId);
    if (!state) {
        // A first sync, or set-up again: an event the book has already is paired, not doubled.
        local = unsyncedByUid(uid);
        if (!local)
            local = takeUnsyncedWithValues(valuesOf(received.event));
    }
    const EventSides sides = sidesOf(local, state, server);
    apply(decideFor(sides), sides, local, &received);
}

std::optional<Event> CalendarSync::unsyncedByUid(const QString& uid) {
    bool isNumber = false;
    const qint64 id = uid.section(u'-', 0, 0).toLongLong(&isNumber);
    if (!isNumber || uid != uidOfBookEvent(id) || ledger_.itemOfEvent(id))
        return std::nullopt;
    return ledger_.event(id);
}

std::optional<Event> CalendarSync::takeUnsyncedWithValues(const SyncedValues& values) {
    const auto keyOf = [&](const SyncedValues& v) {
        return std::tuple(toDayNumber(nextOccurrence(v, options_.today)), v.repeatDays, textAsSent(v.text));
    };
    if (!unsynced_) {
        unsynced_.emplace();
        ledger_.forEachEventAndItem([&](const Event* event, const SyncItem* item) {
            checkCancelled();
            if (event && !item)
                unsynced_->emplace(keyOf(valuesOf(*event)), *event);
        });
    }
    const auto found = unsynced_->find(keyOf(values));
    if (found == unsynced_->end())
        return std::nullopt;
    Event event = found->second;
    unsynced_->erase(found);
    // Paired by its UID meanwhile?
    if (ledger_.itemOfEvent(event.id))
        return std::nullopt;
    return event;
}

void CalendarSync::moveServerEvents() {
    // Gathered first: the moves write the states being read.
    std::vector<SyncItem> fromServer;
    ledger_.forEachSyncedServerItem([&](const SyncItem& item) {
        checkCancelled();
        if (item.synced->due < options_.today)
            fromServer.push_back(item);
    });
    for (const SyncItem& item : fromServer) {
        checkCancelled();
        const std::optional<Event> local = ledger_.event(*item.eventId);
        const QByteArray copy = local ? ledger_.serverCopy(item.uid) : QByteArray();
        const std::optional<CalendarEvent> now = copy.isEmpty() ? std::nullopt : read(copy);
        if (!now)
            continue;
        const EventSides sides =
            sidesOf(local, item, {ServerReading::Presence::Unmentioned, item.etag, {}, false, now->due});
        if (decideFor(sides) != SyncAction::Move)
            continue;
        SyncItem moved = sides.settled;
        moved.synced = valuesOf(*now);
        ledger_.updateFromServer(*local, withValues(*local, valuesOf(*now)), moved, copy);
    }
}

void CalendarSync::sendBookChanges() {
    // What the book changed, read after the server's changes came in. Its new and changed events go
    // a chunk at a time as they are read: the first sync of a large book holds one chunk, and its
    // first write leaves at once.
    std::vector<Event> added;
    std::vector<std::pair<Event, SyncItem>> changed;
    std::vector<SyncItem> deleted;
    const auto sendHeld = [&] {
        sent_.flush();
        sendNew(added);
        sendChanges(changed);
        added.clear();
        changed.clear();
    };
    const ServerReading unchanged{ServerReading::Presence::Unmentioned, {}, {}, false, {}};
    try {
        ledger_.forEachEventAndItem([&](const Event* event, const SyncItem* item) {
            checkCancelled();
            if (event && item && !bookHasChange(*event, *item, options_.today))
                return;
            const std::optional<Event> local = event ? std::optional(*event) : std::nullopt;
            const std::optional<SyncItem> state = item ? std::optional(*item) : std::nullopt;
            const EventSides sides = sidesOf(local, state, unchanged);
            const SyncAction action = decideFor(sides);
            // A write in doubt that the listing shows did not arrive is no longer in doubt, so that a
            // deletion on the server before it goes again is not taken for a deletion of what it sent.
            if (item && item->pending && action != SyncAction::Forget)
                sent_.add({sides.settled, std::nullopt});
            switch (action) {
            case SyncAction::Send:
                if (sides.state == StateSide::None)
                    added.push_back(*event);
                else
                    changed.emplace_back(*event, sides.settled);
                if (added.size() + changed.size() == sendChunk)
                    sendHeld();
                return;
            case SyncAction::DeleteOnServer:
                deleted.push_back(sides.settled);
                return;
            case SyncAction::Forget:
                ledger_.removeItem(item->uid);
                return;
            case SyncAction::Nothing:
                return;
            default:
                throw std::logic_error("a change of the book decided otherwise");
            }
        });
        sendHeld();
        sent_.flush();
        for (const SyncItem& item : deleted) {
            checkCancelled();
            sendDeletion(item);
        }
        // Copies made by conflicts on the way go out in the same sync; those made before the book's
        // changes were read went with them.
        for (const QString& uid : copies_)
            if (const std::optional<SyncItem> item = ledger_.item(uid); item && item->href.isEmpty() && item->eventId)
                if (const std::optional<Event> event = ledger_.event(*item->eventId))
                    sendChange(*event, *item);
        sent_.flush();
    } catch (const Error&) {
        // Should the sync stop, what it noted of its writes is kept; a write it did not note is found
        // by its path next time.
        try {
            sent_.flush();
        } catch (const Error&) {
            // The sync's own failure is what counts.
        }
        throw;
    }
}

void CalendarSync::markIfChangedSinceToken(SyncItem& state, bool changed) {
    // A resource whose ETag moved from the agreed one changed after the kept token (a change
    // before it was taken in before the token was kept), so it may have been made after it: until a
    // newer token is kept, a listing since the same token that leaves it out says it is gone, since
    // a server may not name the deletion of what was made since the token. One that existed then
    // is listed for as long as it exists.
    if (changed)
        state.createdSinceToken = true;
}

SyncItem CalendarSync::agreedOn(const EventSides& sides, const Received& received, const std::optional<Event>& local) {
    SyncItem state = sides.settled;
    const bool changedSince = sides.state == StateSide::None || received.item.etag != state.etag;
    if (sides.state == StateSide::None) {
        state = SyncItem();
        state.uid = received.event.uid;
        // Paired by its UID, the book's own event; by its values, or new, the server's.
        state.bornOnServer = !local || state.uid != uidOfBookEvent(local->id);
    }
    state.href = received.item.href;
    state.etag = received.item.etag;
    state.ruleInDays = received.event.rule != CalendarEvent::Rule::Other;
    state.synced = valuesOf(received.event);
    state.pending.reset();
    state.fingerprint = received.event.fingerprint;
    markIfChangedSinceToken(state, changedSince);
    return state;
}

void CalendarSync::apply(SyncAction action, const EventSides& sides, const std::optional<Event>& local,
                         const Received* received) {
    switch (action) {
    case SyncAction::Nothing:
        // What was read of the server (its new ETag after the book's own write) is kept.
        if (received)
            ledger_.saveItem(agreedOn(sides, *received, local), received->item.body);
        return;
    case SyncAction::TakeIn:
        takeInto(local, agreedOn(sides, *received, local), *received);
        return;
    case SyncAction::Pair: {
        SyncItem state = agreedOn(sides, *received, local);
        state.eventId = local->id;
        ledger_.saveItem(state, received->item.body);
        return;
    }
    case SyncAction::KeepBoth:
        keepBoth(*local, agreedOn(sides, *received, local), *received);
        return;
    case SyncAction::DeleteInBook:
        if (ledger_.removeFromServer(*local, sides.settled.uid)) {
            ++report_.deleted;
            ++removedByListing_;
        } else {
            allTakenIn_ = false;
        }
        return;
    case SyncAction::Forget:
        ledger_.removeItem(sides.settled.uid);
        return;
    case SyncAction::SetAside:
        ledger_.setAside({received->item.href, received->item.etag, received->event.uid,
                          QStringLiteral("un altro evento del calendario ha lo stesso UID")});
        return;
    case SyncAction::SendAgainAsNew: {
        // Goes up again as new, at the same path, with the book's other changes.
        SyncItem state = sides.settled;
        state.etag.clear();
        state.synced.reset();
        state.fingerprint.reset();
        ledger_.saveItem(state);
        return;
    }
    case SyncAction::Send:
    case SyncAction::DeleteOnServer:
        // With the book's other changes, against the resource as it now is.
        noteForWrite(sides, received);
        return;
    case SyncAction::Move:
        break;
    }
    throw std::logic_error("a server's change decided otherwise");
}

void CalendarSync::noteForWrite(const EventSides& sides, const Received* received) {
    SyncItem state = sides.settled;
    if (!received) {
        ledger_.saveItem(state);
        return;
    }
    markIfChangedSinceToken(state, received->item.etag != state.etag);
    state.href = received->item.href;
    state.etag = received->item.etag;
    state.ruleInDays = received->event.rule != CalendarEvent::Rule::Other;
    // Touched: what the book shows reads as agreed of the new copy too.
    state.fingerprint = received->event.fingerprint;
    ledger_.saveItem(state, received->item.body);
}

void CalendarSync::takeInto(const std::optional<Event>& local, const SyncItem& state, const Received& received) {
    const SyncedValues remote = valuesOf(received.event);
    if (local) {
        if (!ledger_.updateFromServer(*local, withValues(*local, remote), state, received.item.body))
            allTakenIn_ = false;
        else if (valuesOf(*local) != remote)
            ++report_.received;
        return;
    }
    ++report_.received;
    if (state.eventId) {
        // Deleted in the book, changed on the server: kept as changed.
        ledger_.addFromServer(state, withValues(Event{}, remote), received.item.body);
        return;
    }
    arriving_.add({state, withValues(Event{}, remote), received.item.body});
}

void CalendarSync::keepBoth(const Event& local, const SyncItem& state, const Received& received) {
    SyncItem copy;
    copy.uid = freshUid();
    if (!ledger_.keepBoth(local, withValues(local, valuesOf(received.event)), state, received.item.body, copy)) {
        allTakenIn_ = false;
        return;
    }
    copies_.push_back(copy.uid);
    ++report_.received;
    conflict(local.text);
}

void CalendarSync::sendNew(const std::vector<Event>& events) {
    // Each resource's path and values are noted before its write, all in a few transactions: a sync
    // killed after a write finds the resource by its path, and knows it for its own.
    std::vector<SyncLedger::SavedItem> notes;
    notes.reserve(events.size());
    for (const Event& event : events) {
        SyncItem item;
        item.uid = uidOfBookEvent(event.id);
        item.eventId = event.id;
        item.href = calendar_.hrefFor(item.uid);
        item.pending = valuesOf(event);
        notes.push_back({std::move(item), std::nullopt});
        sent_.add(notes.back());
    }
    sent_.flush();
    for (std::size_t i = 0; i < events.size(); ++i) {
        checkCancelled();
        sendChange(events[i], notes[i].state);
    }
}

void CalendarSync::sendChanges(const std::vector<std::pair<Event, SyncItem>>& changed) {
    for (const auto& [event, item] : changed) {
        checkCancelled();
        sendChange(event, item);
    }
}

void CalendarSync::sendChange(const Event& event, SyncItem item, int tries) {
    const bool isNew = item.href.isEmpty() || item.etag.isEmpty();
    if (item.href.isEmpty() || item.pending != valuesOf(event)) {
        // Noted just before the write, where a chunk's notes did not: a sync killed after it finds
        // the resource by its path and knows the write for its own.
        if (item.href.isEmpty())
            item.href = calendar_.hrefFor(item.uid);
        item.pending = valuesOf(event);
        ledger_.saveItem(item);
    }
    OutgoingResource outgoing =
        outgoingResource(event, item, ledger_.serverCopy(item.uid), options_.today, options_.now);
    WriteResult result;
    try {
        result = calendar_.put(item.href, outgoing.body, isNew ? QByteArray() : item.etag);
    } catch (const SyncFailure& failure) {
        // An answer that refused the write, or no request at all: nothing is in doubt.
        if (failure.reason() != SyncFailure::Reason::Unreachable &&
            failure.reason() != SyncFailure::Reason::UnreadableAnswer &&
            failure.reason() != SyncFailure::Reason::Cancelled) {
            item.pending.reset();
            ledger_.saveItem(item);
        }
        throw;
    }
    item.pending.reset();
    switch (result.outcome) {
    case WriteResult::Outcome::Done: {
        item.etag = result.etag;
        if (isNew)
            item.createdSinceToken = true;
        // A server that gave no ETag may have stored the resource otherwise than sent.
        if (result.etag.isEmpty())
            item.fingerprint.reset();
        else
            item.fingerprint = readShownProperties(outgoing.body).fingerprint;
        SyncedValues sent = valuesOf(event);
        if (!item.ruleInDays && item.synced) {
            // Only the text went out: the date and interval stay the server's.
            sent.due = item.synced->due;
            sent.repeatDays = item.synced->repeatDays;
            item.synced = sent;
            ledger_.updateFromServer(event, withValues(event, sent), item, outgoing.keptCopy);
        } else {
            item.synced = sent;
            sent_.add({std::move(item), std::move(outgoing.keptCopy)});
        }
        ++report_.sent;
        return;
    }
    case WriteResult::Outcome::PreconditionFailed:
    case WriteResult::Outcome::Gone:
        ledger_.saveItem(item);
        decideAgain(&event, item, tries);
        return;
    case WriteResult::Outcome::UidTaken: {
        // Another resource of the calendar has this UID: the book's version goes under a new one.
        ledger_.removeItem(item.uid);
        SyncItem renamed;
        renamed.uid = freshUid();
        renamed.eventId = event.id;
        sendChange(event, renamed, tries);
        return;
    }
    }
}

void CalendarSync::sendDeletion(const SyncItem& item, int tries) {
    if (item.href.isEmpty()) {
        ledger_.removeItem(item.uid);
        return;
    }
    const WriteResult result = calendar_.remove(item.href, item.etag);
    if (result.outcome == WriteResult::Outcome::Done) {
        ledger_.removeItem(item.uid);
        ++report_.deleted;
        return;
    }
    // Changed since, or said to be gone: what the server holds is read before the state goes, so
    // that a resource still there is not taken for new by the next sync.
    decideAgain(nullptr, item, tries);
}

void CalendarSync::decideAgain(const Event* local, const SyncItem& item, int tries) {
    const std::optional<Received> now = fetchOne(item.href);
    const std::optional<Event> book = local ? std::optional(*local) : std::nullopt;
    const ServerReading server =
        now ? readingOf(*now) : ServerReading{ServerReading::Presence::Gone, {}, {}, false, {}};
    const EventSides sides = sidesOf(book, item, server);
    const SyncAction action = decideFor(sides);
    if (action == SyncAction::Send || action == SyncAction::DeleteOnServer || action == SyncAction::SendAgainAsNew) {
        apply(action, sides, book, now ? &*now : nullptr);
        // Once more in this sync, against the resource as it is now; a server that refuses again
        // is asked again by the next sync.
        if (tries == 0)
            return;
        const std::optional<SyncItem> again = ledger_.item(item.uid);
        if (!again)
            return;
        if (action == SyncAction::DeleteOnServer)
            sendDeletion(*again, tries - 1);
        else
            sendChange(*local, *again, tries - 1);
        return;
    }
    apply(action, sides, book, now ? &*now : nullptr);
}

std::optional<Received> CalendarSync::fetchOne(const QString& href) {
    std::vector<RemoteItem> items = calendar_.fetch({href});
    if (items.empty())
        return std::nullopt;
    std::optional<CalendarEvent> event = read(items.front().body);
    if (!event)
        return std::nullopt;
    return Received{std::move(items.front()), std::move(*event)};
}

} // namespace

SyncReport syncCalendar(SyncLedger& ledger, CalendarCollection& calendar, const SyncOptions& options,
                        const DecisionObserver& observer) {
    try {
        return CalendarSync(ledger, calendar, options, observer).run();
    } catch (const Error& failure) {
        try {
            ledger.recordFailure(options.now, failure.description());
        } catch (const Error&) {
            // The failure itself is what the caller reports.
        }
        throw;
    }
}

} // namespace vant
