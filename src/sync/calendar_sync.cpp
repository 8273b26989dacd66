#include "sync/calendar_sync.h"

#include "core/day_number.h"
#include "store/sync_ledger.h"
#include "sync/calendar_collection.h"
#include "sync/calendar_mapping.h"
#include "sync/event_calendar_writer.h"
#include "sync/sync_failure.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <future>
#include <map>
#include <tuple>

namespace vant {

namespace {

// Resources are told apart by their decoded path: servers differ in what they percent-encode.
QString hrefKey(const QString& href) {
    // Most paths have nothing encoded: a million of them are not decoded for nothing.
    if (!href.contains(u'%'))
        return href;
    return QUrl::fromPercentEncoding(href.toUtf8());
}

SyncedValues valuesOf(const Event& event) {
    return {event.due, event.repeatDays, event.text};
}

SyncedValues valuesOf(const CalendarEvent& event) {
    return {event.due, event.repeatDays, event.text};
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

// Whether the book changed a synced event since, or has yet to send it.
bool changedInBook(const Event& event, const SyncItem& item) {
    return !item.synced || valuesOf(event) != *item.synced || item.href.isEmpty();
}

// A sync state with its resource, and the resource's key.
struct HeldState {
    QString key;
    SyncItem item;
};

// What the sync reads of the book on a thread of its own while the server makes its listing, which
// takes the server far longer: all of it still holds while the book's write mark stays where it was.
struct ReadAhead {
    SyncLedger::WriteMark mark;
    // The states that have a resource, when there are few enough to hold; else they are read after.
    std::optional<std::vector<HeldState>> states;
    bool bookChanged = false;        // an event to send, or one deleted
    bool serverEventsToMove = false; // a synced event of the server due before today
};

class CalendarSync {
public:
    CalendarSync(SyncLedger& ledger, CalendarCollection& calendar, const SyncOptions& options)
        : ledger_(ledger)
        , calendar_(calendar)
        , options_(options) {}

    SyncReport run();

private:
    // Taking in the server's changes.
    void takeIn(const Received& received, const SyncItem* listedItem);
    // An event of the book and the server's resource of the same UID, never synced together.
    void pair(const Event& local, SyncItem state, const Received& received);
    // Events of the book with no sync state that a first sync pairs with the server's.
    std::optional<Event> unsyncedByUid(const QString& uid);
    std::optional<Event> takeUnsyncedWithValues(const SyncedValues& values);
    void takeInRemoval(const SyncItem& item);
    void keepBoth(const Event& local, const SyncItem& state, const Received& received);
    // Moves of events whose repetition the server's copy says, never sent.
    void moveServerEvents();
    bool mayMove(const SyncItem& item) const { return item.synced->due < options_.today; }
    // Reads the book into `into` until done or `stop`; on another thread, with only reads of the
    // ledger on this one meanwhile.
    void readAhead(ReadAhead& into, const std::atomic<bool>& stop) const;
    // Sending the book's changes.
    void sendNew(const std::vector<Event>& events);
    // What the server took, noted with others in one transaction.
    void keepSent(SyncLedger::SavedItem sent);
    void keepSent();
    void sendChange(const Event& event, SyncItem item);
    void sendDeletion(const SyncItem& item);
    // After a refused write: the server's version now, taken in against the book's.
    void settleRefusal(const Event& local, const SyncItem& item);
    QByteArray bodyFor(const Event& event, const SyncItem& item, QByteArray* serverCopy) const;

    std::optional<Received> fetchOne(const QString& href);
    // A state whose resource is gone from the server: its event goes up again as new, at the same
    // path, by the next write.
    void sendAgainAsNew(SyncItem item);
    // A state with the ETag and the rule of the server's resource as it is now.
    static SyncItem asOnServer(SyncItem item, const Received& now);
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
    SyncReport report_;
    QString bookIdentifier_;
    // Whether every change the listing named came into the book: if not, its token is not kept,
    // so that the next sync lists them again.
    bool allTakenIn_ = true;
    // New events of the server, stored a chunk at a time: a whole calendar comes in at a first
    // sync, and a transaction each would wait for the disk each time. A chunk is short enough that
    // no writer waits long for it: 200 events with their copies took 55 ms, 50 take about 15.
    static constexpr std::size_t arrivingChunk = 50;
    std::vector<SyncLedger::ServerEvent> arriving_;
    static constexpr std::size_t sentChunk = 100;
    static constexpr std::size_t fetchChunk = 200;
    // The most states read ahead: a few megabytes.
    static constexpr std::size_t heldStates = 5000;
    std::vector<SyncLedger::SavedItem> sent_;
    void addArriving() {
        if (!arriving_.empty())
            ledger_.addAllFromServer(arriving_);
        arriving_.clear();
    }
    // The UIDs of the conflict copies this sync made.
    QStringList copies_;
    // Read when a first server event needs it: (day, interval, text) to the event.
    std::optional<std::multimap<std::tuple<qint64, qint64, QString>, Event>> unsynced_;
};

SyncReport CalendarSync::run() {
    const SyncProgress progress = ledger_.progress();
    ReadAhead ahead;
    ahead.mark = ledger_.writeMark();
    std::atomic<bool> stopReading = false;
    std::future<void> reading = std::async(std::launch::async, [&] { readAhead(ahead, stopReading); });
    const auto waitForReading = qScopeGuard([&] {
        stopReading = true;
        if (reading.valid())
            reading.wait();
    });
    const CollectionChanges changes = calendar_.changesSince(progress.syncToken);
    reading.get();

    // Of a book with more states than are read ahead, they are read a chunk at a time and only those
    // the listing names are kept: a book may have a million of them.
    QHash<QString, qsizetype> present;
    // Each listed resource's key, decoded once; the same strings as the keys of `present`.
    std::vector<QString> listedKeys;
    listedKeys.reserve(changes.present.size());
    for (qsizetype i = 0; i < qsizetype(changes.present.size()); ++i) {
        listedKeys.push_back(hrefKey(changes.present[std::size_t(i)].href));
        present.insert(listedKeys.back(), i);
    }
    QSet<QString> removedKeys;
    if (!changes.complete)
        for (const QString& href : changes.removed)
            removedKeys.insert(hrefKey(href));
    QHash<QString, SyncItem> byHref;
    QHash<QString, SyncItem> listedRemoved;
    std::vector<SyncItem> removed;
    int synced = 0;
    const auto visitState = [&](const QString& key, const SyncItem& item) {
        if (item.synced)
            ++synced;
        const bool isPresent = present.contains(key);
        if (isPresent)
            byHref.insert(key, item);
        if (changes.complete) {
            if (!item.etag.isEmpty() && !isPresent)
                removed.push_back(item);
        } else if (removedKeys.contains(key)) {
            listedRemoved.insert(key, item);
        } else if (item.createdSinceToken && !isPresent) {
            // Made after the token and deleted since: a server may leave such a resource out.
            removed.push_back(item);
        }
    };
    if (ahead.states && ledger_.writeMark() == ahead.mark) {
        for (const HeldState& state : *ahead.states)
            visitState(state.key, state.item);
    } else {
        ledger_.forEachItem([&](const SyncItem& item) {
            if (!item.href.isEmpty())
                visitState(hrefKey(item.href), item);
        });
    }
    ahead.states.reset();
    if (!changes.complete) {
        std::vector<SyncItem> inListing;
        for (const QString& href : changes.removed)
            if (const auto found = listedRemoved.constFind(hrefKey(href)); found != listedRemoved.constEnd())
                inListing.push_back(*found);
        removed.insert(removed.begin(), inListing.begin(), inListing.end());
    }
    const auto stateOf = [&](const QString& key) -> const SyncItem* {
        const auto found = byHref.constFind(key);
        return found == byHref.constEnd() ? nullptr : &*found;
    };
    const auto listedItem = [&](const QString& href) { return stateOf(hrefKey(href)); };
    // The listing of a first sync is the whole calendar: only what is needed of it is kept.
    std::vector<qsizetype> toFetch;
    for (qsizetype i = 0; i < qsizetype(changes.present.size()); ++i) {
        const SyncItem* item = stateOf(listedKeys[std::size_t(i)]);
        if (!item || item->etag != changes.present[std::size_t(i)].etag)
            toFetch.push_back(i);
    }
    listedKeys = {};
    const int removals = int(std::count_if(removed.begin(), removed.end(), [](const SyncItem& i) { return i.synced; }));
    if (removals > 10 && removals * 2 > synced && !options_.allowMassDelete)
        throw SyncFailure(
            SyncFailure::Reason::MassDelete,
            QStringLiteral("il server non elenca più %1 dei %2 eventi sincronizzati: nessuno è stato "
                           "eliminato. Se sono stati davvero eliminati, ripetere con --allow-mass-delete.")
                .arg(removals)
                .arg(synced),
            removals);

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
            takeIn(received, listedItem(received.item.href));
        }
    }
    addArriving();
    for (const SyncItem& item : removed) {
        checkCancelled();
        takeInRemoval(item);
    }
    const bool asReadAhead = ledger_.writeMark() == ahead.mark;
    if (allTakenIn_ && asReadAhead && !ahead.bookChanged && !ahead.serverEventsToMove) {
        // Nothing came in, and the book has nothing to send or move: one write.
        ledger_.recordSuccess(options_.now, changes.syncToken);
        return report_;
    }
    if (allTakenIn_)
        ledger_.setSyncToken(changes.syncToken);

    if (!asReadAhead || ahead.serverEventsToMove)
        moveServerEvents();

    // What the book changed, read after the server's changes came in.
    std::vector<Event> added;
    std::vector<std::pair<Event, SyncItem>> changed;
    std::vector<SyncItem> deleted;
    ledger_.forEachEventAndItem([&](const Event* event, const SyncItem* item) {
        checkCancelled();
        if (!event) {
            deleted.push_back(*item);
            return;
        }
        if (!item) {
            added.push_back(*event);
            return;
        }
        if (changedInBook(*event, *item))
            changed.emplace_back(*event, *item);
    });

    // What went out is noted a chunk at a time; should the sync stop, what it noted of its writes
    // is kept, and a write it did not note is found by its path next time.
    const auto noteSent = qScopeGuard([this] {
        try {
            keepSent();
        } catch (const Error&) {
            // The sync's own failure is what counts.
        }
    });
    sendNew(added);
    for (const auto& [event, item] : changed) {
        checkCancelled();
        sendChange(event, item);
    }
    keepSent();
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
    keepSent();

    ledger_.recordSuccess(options_.now);
    return report_;
}

void CalendarSync::readAhead(ReadAhead& into, const std::atomic<bool>& stop) const {
    // Ends a pass early.
    struct Enough {};
    const auto carryOn = [&] {
        if (stop.load(std::memory_order_relaxed))
            throw Enough();
        checkCancelled();
    };
    try {
        std::vector<HeldState> states;
        ledger_.forEachItem([&](const SyncItem& item) {
            carryOn();
            if (item.href.isEmpty())
                return;
            if (states.size() == heldStates)
                throw Enough();
            states.push_back({hrefKey(item.href), item});
        });
        into.states = std::move(states);
    } catch (const Enough&) {
        // Too many to hold, or stopped.
    }
    try {
        ledger_.forEachSyncedServerItem([&](const SyncItem& item) {
            carryOn();
            if (mayMove(item)) {
                into.serverEventsToMove = true;
                throw Enough();
            }
        });
        ledger_.forEachEventAndItem([&](const Event* event, const SyncItem* item) {
            carryOn();
            if (!event || !item || changedInBook(*event, *item)) {
                into.bookChanged = true;
                throw Enough();
            }
        });
    } catch (const Enough&) {
        // One is enough to say that the book is to be read again after the server's changes.
    }
}

void CalendarSync::takeIn(const Received& received, const SyncItem* listedItem) {
    const SyncedValues remote = valuesOf(received.event);
    std::optional<SyncItem> known;
    if (listedItem)
        known = *listedItem;
    else
        known = ledger_.item(received.event.uid);

    SyncItem state;
    state.uid = received.event.uid;
    state.href = received.item.href;
    state.etag = received.item.etag;
    state.bornOnServer = true;
    state.ruleInDays = received.event.rule != CalendarEvent::Rule::Other;
    state.synced = remote;

    if (!known) {
        // A first sync, or set-up again: an event the book has already is paired, not doubled.
        if (const std::optional<Event> own = unsyncedByUid(received.event.uid)) {
            state.bornOnServer = false;
            pair(*own, state, received);
        } else if (const std::optional<Event> same = takeUnsyncedWithValues(remote)) {
            state.eventId = same->id;
            ledger_.saveItem(state, received.item.body);
        } else {
            arriving_.push_back({state, withValues(Event{}, remote), received.item.body});
            if (arriving_.size() >= arrivingChunk)
                addArriving();
            ++report_.received;
        }
        return;
    }
    state.uid = known->uid;
    state.bornOnServer = known->bornOnServer;
    const std::optional<Event> local = known->eventId ? ledger_.event(*known->eventId) : std::nullopt;
    if (!local) {
        // Deleted in the book, changed on the server: kept as changed.
        ledger_.addFromServer(state, withValues(Event{}, remote), received.item.body);
        ++report_.received;
        return;
    }
    if (!known->synced) {
        // Never synced: imported, or a write whose answer was lost, which another client may have
        // changed since.
        pair(*local, state, received);
        return;
    }
    if (valuesOf(*local) != *known->synced && valuesOf(*local) != remote) {
        keepBoth(*local, state, received);
        return;
    }
    if (!ledger_.updateFromServer(*local, withValues(*local, remote), state, received.item.body))
        allTakenIn_ = false;
    else if (valuesOf(*local) != remote)
        ++report_.received;
}

void CalendarSync::pair(const Event& local, SyncItem state, const Received& received) {
    if (valuesOf(local) != valuesOf(received.event)) {
        // Nothing says which came first: both are kept.
        keepBoth(local, state, received);
        return;
    }
    state.eventId = local.id;
    ledger_.saveItem(state, received.item.body);
}

std::optional<Event> CalendarSync::unsyncedByUid(const QString& uid) {
    bool isNumber = false;
    const qint64 id = uid.section(u'-', 0, 0).toLongLong(&isNumber);
    if (!isNumber || uid != uidOfBookEvent(id) || ledger_.itemOfEvent(id))
        return std::nullopt;
    return ledger_.event(id);
}

std::optional<Event> CalendarSync::takeUnsyncedWithValues(const SyncedValues& values) {
    if (!unsynced_) {
        unsynced_.emplace();
        ledger_.forEachEventAndItem([&](const Event* event, const SyncItem* item) {
            checkCancelled();
            if (event && !item)
                unsynced_->emplace(std::tuple(toDayNumber(event->due), event->repeatDays, event->text), *event);
        });
    }
    const auto found = unsynced_->find(std::tuple(toDayNumber(values.due), values.repeatDays, values.text));
    if (found == unsynced_->end())
        return std::nullopt;
    Event event = found->second;
    unsynced_->erase(found);
    // Paired by its UID meanwhile?
    if (ledger_.itemOfEvent(event.id))
        return std::nullopt;
    return event;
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

void CalendarSync::takeInRemoval(const SyncItem& item) {
    const std::optional<Event> local = item.eventId ? ledger_.event(*item.eventId) : std::nullopt;
    if (!local) {
        ledger_.removeItem(item.uid);
        return;
    }
    if (item.synced && valuesOf(*local) == *item.synced) {
        if (ledger_.removeFromServer(*local, item.uid))
            ++report_.deleted;
        else
            allTakenIn_ = false;
        return;
    }
    // Changed in the book, deleted on the server: kept, and sent again as new.
    sendAgainAsNew(item);
}

void CalendarSync::moveServerEvents() {
    // Gathered first: the moves write the states being read.
    std::vector<SyncItem> fromServer;
    ledger_.forEachSyncedServerItem([&](const SyncItem& item) {
        checkCancelled();
        if (mayMove(item))
            fromServer.push_back(item);
    });
    for (SyncItem item : fromServer) {
        checkCancelled();
        const std::optional<Event> local = ledger_.event(*item.eventId);
        if (!local)
            continue;
        const SyncedValues& synced = *item.synced;
        // Both kinds of move start from a day before today.
        if (synced.due >= options_.today)
            continue;
        // The start-up's roll-forward moved it on a repetition day: the server's rule says the
        // same, so nothing is sent.
        if (local->lastMoved == local->due && local->due > synced.due && local->repeatDays == synced.repeatDays &&
            local->repeatDays > 0 && local->text == synced.text &&
            synced.due.daysTo(local->due) % local->repeatDays == 0) {
            item.synced->due = local->due;
            ledger_.saveItem(item);
            continue;
        }
        if (valuesOf(*local) != synced)
            continue;
        const QByteArray copy = ledger_.serverCopy(item.uid);
        if (copy.isEmpty())
            continue;
        const std::optional<CalendarEvent> now = read(copy);
        if (!now || now->due == synced.due)
            continue;
        SyncedValues moved = synced;
        moved.due = now->due;
        item.synced = moved;
        ledger_.updateFromServer(*local, withValues(*local, moved), item, copy);
    }
}

QByteArray CalendarSync::bodyFor(const Event& event, const SyncItem& item, QByteArray* serverCopy) const {
    const QByteArray copy = ledger_.serverCopy(item.uid);
    if (copy.isEmpty()) {
        *serverCopy = {};
        return newCalendarResource(item.uid, event.due, event.repeatDays, event.text, options_.now);
    }
    // The server's copy, changed only in what the book changed.
    SyncedValues before;
    if (item.synced) {
        before = *item.synced;
    } else if (const std::optional<CalendarEvent> read = this->read(copy)) {
        before = valuesOf(*read);
    }
    EventEdit edit;
    if (event.text != before.text)
        edit.text = event.text;
    if (item.ruleInDays) {
        edit.shiftDays = before.due.daysTo(event.due);
        if (event.repeatDays != before.repeatDays)
            edit.repeatDays = event.repeatDays;
    }
    *serverCopy = editCalendarResource(copy, edit);
    return *serverCopy;
}

void CalendarSync::sendNew(const std::vector<Event>& events) {
    // Each resource's path is noted before its write, all in a few transactions: a sync killed
    // after a write finds the resource by its path.
    std::vector<SyncLedger::SavedItem> notes;
    notes.reserve(events.size());
    for (const Event& event : events) {
        SyncItem item;
        item.uid = uidOfBookEvent(event.id);
        item.eventId = event.id;
        item.href = calendar_.hrefFor(item.uid);
        notes.push_back({std::move(item), std::nullopt});
    }
    for (std::size_t from = 0; from < notes.size(); from += sentChunk)
        ledger_.saveItems({notes.begin() + from, notes.begin() + std::min(notes.size(), from + sentChunk)});
    for (std::size_t i = 0; i < events.size(); ++i) {
        checkCancelled();
        sendChange(events[i], notes[i].state);
    }
}

void CalendarSync::keepSent(SyncLedger::SavedItem sent) {
    sent_.push_back(std::move(sent));
    if (sent_.size() >= sentChunk)
        keepSent();
}

void CalendarSync::keepSent() {
    if (!sent_.empty())
        ledger_.saveItems(sent_);
    sent_.clear();
}

void CalendarSync::sendChange(const Event& event, SyncItem item) {
    const bool isNew = item.href.isEmpty() || item.etag.isEmpty();
    if (item.href.isEmpty()) {
        // Noted before the write: a sync killed after it finds the resource by its path.
        item.href = calendar_.hrefFor(item.uid);
        ledger_.saveItem(item);
    }
    QByteArray serverCopy;
    const QByteArray body = bodyFor(event, item, &serverCopy);
    const WriteResult result = calendar_.put(item.href, body, isNew ? QByteArray() : item.etag);
    switch (result.outcome) {
    case WriteResult::Outcome::Done: {
        item.etag = result.etag;
        if (isNew)
            item.createdSinceToken = true;
        SyncedValues sent = valuesOf(event);
        if (!item.ruleInDays && item.synced) {
            // Only the text went out: the date and interval stay the server's.
            sent.due = item.synced->due;
            sent.repeatDays = item.synced->repeatDays;
            item.synced = sent;
            ledger_.updateFromServer(event, withValues(event, sent), item, serverCopy);
        } else {
            item.synced = sent;
            keepSent({std::move(item), std::move(serverCopy)});
        }
        ++report_.sent;
        return;
    }
    case WriteResult::Outcome::PreconditionFailed:
    case WriteResult::Outcome::Gone:
        settleRefusal(event, item);
        return;
    case WriteResult::Outcome::UidTaken: {
        // Another resource of the calendar has this UID: the book's version goes under a new one.
        ledger_.removeItem(item.uid);
        SyncItem renamed;
        renamed.uid = freshUid();
        renamed.eventId = event.id;
        sendChange(event, renamed);
        return;
    }
    }
}

void CalendarSync::settleRefusal(const Event& local, const SyncItem& item) {
    const std::optional<Received> now = fetchOne(item.href);
    if (!now) {
        // Gone meanwhile: sent again as new by the next sync.
        sendAgainAsNew(item);
        return;
    }
    SyncItem state = asOnServer(item, *now);
    if (valuesOf(now->event) == valuesOf(local)) {
        state.synced = valuesOf(local);
        ledger_.saveItem(state, now->item.body);
        return;
    }
    state.synced = valuesOf(now->event);
    keepBoth(local, state, *now);
}

void CalendarSync::sendDeletion(const SyncItem& item) {
    if (item.href.isEmpty()) {
        ledger_.removeItem(item.uid);
        return;
    }
    const WriteResult result = calendar_.remove(item.href, item.etag);
    if (result.outcome == WriteResult::Outcome::Done || result.outcome == WriteResult::Outcome::Gone) {
        ledger_.removeItem(item.uid);
        if (result.outcome == WriteResult::Outcome::Done)
            ++report_.deleted;
        return;
    }
    // Changed on the server since: kept as changed.
    const std::optional<Received> now = fetchOne(item.href);
    if (!now) {
        ledger_.removeItem(item.uid);
        return;
    }
    SyncItem state = asOnServer(item, *now);
    state.synced = valuesOf(now->event);
    ledger_.addFromServer(state, withValues(Event{}, valuesOf(now->event)), now->item.body);
    ++report_.received;
}

void CalendarSync::sendAgainAsNew(SyncItem item) {
    item.etag.clear();
    item.synced.reset();
    ledger_.saveItem(item);
}

SyncItem CalendarSync::asOnServer(SyncItem item, const Received& now) {
    item.etag = now.item.etag;
    item.ruleInDays = now.event.rule != CalendarEvent::Rule::Other;
    return item;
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

SyncReport syncCalendar(SyncLedger& ledger, CalendarCollection& calendar, const SyncOptions& options) {
    try {
        return CalendarSync(ledger, calendar, options).run();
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
