#include "store/event_store.h"

#include "core/day_number.h"
#include "core/error.h"
#include "store/book_identity.h"
#include "store/book_schema.h"
#include "store/calendar_repeats.h"
#include "store/database.h"
#include "store/due_order_key.h"
#include "store/event_row.h"
#include "store/events_by_id.h"
#include "store/id_set.h"
#include "store/paged_events.h"
#include "store/search_index.h"
#include "store/staged_file.h"
#include "store/sync_ledger.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vant {

namespace {

// Index dati_scadenza keeps this order.
constexpr PagedQuery allByDueDate{
    PageKey::DueDate,
    "SELECT count(*) FROM dati",
    "SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE scadenza >= :key AND (scadenza > :key OR ID > :id)"
    " ORDER BY scadenza, ID LIMIT :count OFFSET :skip",
    "SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE scadenza <= :key AND (scadenza < :key OR ID < :id)"
    " ORDER BY scadenza DESC, ID DESC LIMIT :count OFFSET :skip",
};

// The expired events are all events less those still to come, which reads the shorter part of
// index dati_prossima.
#define VANT_EXPIRED_SIZE                                                                                              \
    "SELECT (SELECT count(*) FROM dati) - (SELECT count(*) FROM dati WHERE scadenza + rip >= :today)"

// Index dati_prossima keeps this order.
constexpr PagedQuery expiredByNextRepetition{
    PageKey::NextRepetition,
    VANT_EXPIRED_SIZE,
    "SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE scadenza + rip < :today"
    " AND scadenza + rip >= :key AND (scadenza + rip > :key OR ID > :id)"
    " ORDER BY scadenza + rip, ID LIMIT :count OFFSET :skip",
    "SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE scadenza + rip < :today"
    " AND scadenza + rip <= :key AND (scadenza + rip < :key OR ID < :id)"
    " ORDER BY scadenza + rip DESC, ID DESC LIMIT :count OFFSET :skip",
};

// Index dati_scadenza_rip keeps this order and holds each row's interval: the rows still to come
// are passed over in the index, without reading the table. Without the name the engine would
// take dati_scadenza and read every row to compare.
constexpr PagedQuery expiredByDueDateIndexed{
    PageKey::DueDate,
    VANT_EXPIRED_SIZE,
    "SELECT " VANT_EVENT_COLUMNS " FROM dati INDEXED BY dati_scadenza_rip WHERE scadenza + rip < :today"
    " AND scadenza >= :key AND (scadenza > :key OR ID > :id)"
    " ORDER BY scadenza, ID LIMIT :count OFFSET :skip",
    "SELECT " VANT_EVENT_COLUMNS " FROM dati INDEXED BY dati_scadenza_rip WHERE scadenza + rip < :today"
    " AND scadenza <= :key AND (scadenza < :key OR ID < :id)"
    " ORDER BY scadenza DESC, ID DESC LIMIT :count OFFSET :skip",
};

// A stored due date reads as its whole day, clamped to the readable days (see readEvent): a
// fraction or a text that another program stored does not equal the day it reads as. A search for
// a day takes the few index entries around it, the numbers strictly between :above and :below
// and the texts, which the index keeps after every number, and keeps those that read as :day.
// :first and :last are the first and last readable days.
#define VANT_DUE_READ "max(min(CAST(scadenza AS INTEGER), :last), :first)"
#define VANT_DUE_ON_DAY                                                                                                \
    "(scadenza > :above AND scadenza < :below AND " VANT_DUE_READ " = :day"                                            \
    " OR scadenza >= '' AND " VANT_DUE_READ " = :day)"
// The same for a due date plus interval, along its own index between :nextAbove and :nextBelow.
#define VANT_NEXT_ON_DAY                                                                                               \
    "scadenza + rip > :nextAbove AND scadenza + rip < :nextBelow AND " VANT_DUE_READ " + CAST(rip AS INTEGER) = :day"

void bindDay(Statement& statement, QDate date, bool withNextRepetition) {
    const qint64 day = toDayNumber(date);
    const double infinity = std::numeric_limits<double>::infinity();
    statement.bind(":day", day)
        .bindReal(":above", day <= firstReadableDay ? -infinity : double(day - 1))
        .bindReal(":below", day >= lastReadableDay ? infinity : double(day + 1))
        .bind(":first", firstReadableDay)
        .bind(":last", lastReadableDay);
    // Each of the two whole parts of a due date plus interval is less than a day below its value.
    if (withNextRepetition)
        statement.bindReal(":nextAbove", double(day - 2)).bindReal(":nextBelow", double(day + 2));
}

} // namespace

void EventStore::create(const QString& path, const QString& password) {
    Database::requireRoomForJournal(path);
    StagedFile file(path);
    {
        Database database;
        database.create(file.temporaryPath(), password);
        Transaction transaction(database);
        for (const QByteArray& statement : BookSchema::statements())
            database.execute(statement.constData());
        transaction.commit();
    }
    file.place();
}

EventStore::EventStore()
    : database_(std::make_unique<Database>()) {}

EventStore::~EventStore() = default;

void EventStore::open(const QString& path, const QString& password, const OpenOptions& options) {
    counts_.stop();
    allCount_.reset();
    database_->open(path, password, options);
    path_ = path;
    password_ = password;
    lockWait_ = options.lockWait;
    vfs_ = options.vfs;
}

void EventStore::close() {
    counts_.stop();
    allCount_.reset();
    database_->close();
}

bool EventStore::isOpen() const {
    return database_->isOpen();
}

bool EventStore::isReadOnly() const {
    return database_->isReadOnly();
}

std::vector<Event> EventStore::listedOn(QDate day) const {
    Statement due =
        database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE " VANT_DUE_ON_DAY " OR " VANT_NEXT_ON_DAY);
    bindDay(due, day, true);
    std::vector<Event> listed;
    while (due.step())
        listed.push_back(readEvent(due));
    CalendarRepeats(*database_).attach(listed);
    return listed;
}

std::vector<Event> EventStore::rollForward(QDate today) {
    // Only forward: an event due later (listed by a negative interval another program stored)
    // stays where it is.
    const auto movesForward = [&](const Event& e) { return e.due < today; };
    const auto hasMoves = [&](const std::vector<Event>& listed) {
        return std::any_of(listed.begin(), listed.end(), movesForward);
    };
    std::vector<Event> listed = listedOn(today);
    if (!hasMoves(listed) || isReadOnly())
        return listed;
    forgetCounts();
    Transaction transaction(*database_);
    // Read again under the write lock: another program may have changed the book in between.
    listed = listedOn(today);
    const qint64 day = toDayNumber(today);
    // An event that repeats by months or years takes the days to its next occurrence from today.
    Statement move = database_->prepare("UPDATE dati SET scadenza = :day, rip = :repeat, davi = :day WHERE ID = :id");
    for (const Event& event : listed) {
        if (!movesForward(event))
            continue;
        move.bind(":day", day).bind(":repeat", event.repeatDaysFrom(today)).bind(":id", event.id).run();
        move.reset();
    }
    transaction.commit();
    return listed;
}

std::vector<Event> EventStore::dueOn(QDate day) const {
    Statement due = database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE " VANT_DUE_ON_DAY);
    bindDay(due, day, false);
    std::vector<Event> events;
    while (due.step())
        events.push_back(readEvent(due));
    CalendarRepeats(*database_).attach(events);
    return events;
}

bool EventStore::isLarge() const {
    return (allCount_ && allCount_->events >= largeBook_) || (expiredCount_ && expiredCount_->events >= largeBook_);
}

std::unique_ptr<EventSequence> EventStore::all() const {
    // Read before the count: a commit in between makes the count look older than it is, never newer.
    const qint64 version = dataVersion();
    std::optional<qint64> size;
    if (allCount_ && allCount_->dataVersion == version)
        size = allCount_->events;
    else
        size = knownCount();
    sizeCarried_ = !size && allCount_ && isLarge();
    if (sizeCarried_)
        size = allCount_->events;
    auto events = std::make_unique<PagedEvents>(*database_, allByDueDate, std::nullopt, size);
    if (!sizeCarried_)
        allCount_ = KnownCount{events->size(), version, {}};
    return events;
}

std::function<EventStore::CountedEvents()> EventStore::eventCounter(QDate today) const {
    return [open = readerOpener(), asked = CountedEvents{0, 0, today, dataVersion(), writes_, changes_}] {
        CountedEvents counted = asked;
        Database database;
        open(database);
        // One statement: both counts from the same state of the book.
        Statement count = database.prepare(
            "SELECT (SELECT count(*) FROM dati), (SELECT count(*) FROM dati WHERE scadenza + rip >= :today)");
        count.bind(":today", toDayNumber(counted.day));
        if (!count.step())
            throw Error(ErrorNumber::internal, QStringLiteral("Impossibile contare gli eventi."));
        counted.events = count.integer(0);
        counted.coming = count.integer(1);
        return counted;
    };
}

bool EventStore::takeCount(const CountedEvents& counted) {
    if (counted.writes != writes_ || counted.dataVersion != dataVersion())
        return false;
    allCount_ = KnownCount{counted.events, counted.dataVersion, {}};
    if (counted.changes == changes_)
        expiredCount_ = KnownCount{counted.events - counted.coming, counted.dataVersion, counted.day};
    return true;
}

void EventStore::forgetCounts() {
    counts_.forget();
    expiredCount_.reset();
    ++changes_;
}

void EventStore::noteAdded(qint64 events) {
    ++writes_;
    if (allCount_)
        allCount_->events += events;
}

void EventStore::noteUncertain() {
    ++writes_;
    allCount_.reset();
}

std::vector<Event> EventStore::everyEventUnordered() const {
    Statement scan = database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati");
    std::vector<Event> events;
    while (scan.step())
        events.push_back(readEvent(scan));
    return events;
}

namespace {

// Runs job with the connection's cache kept small: a reader that reads each page once, in passes
// over the whole file, would only fill a large one.
template <typename Job> void withSmallCache(const Database& database, const Job& job) {
    Statement cacheSize = database.prepare("PRAGMA cache_size");
    cacheSize.step();
    const QByteArray restoreCache = "PRAGMA cache_size = " + QByteArray::number(cacheSize.integer(0));
    cacheSize.reset();
    database.execute("PRAGMA cache_size = -2048");
    const auto restore = qScopeGuard([&] {
        try {
            database.execute(restoreCache.constData());
        } catch (const Error&) {
            // A smaller cache only makes later reads slower.
        }
    });
    job();
}

// Runs job in one read transaction: what it reads is one state of the book.
template <typename Job> void inOneRead(const Database& database, const Job& job) {
    database.execute("BEGIN");
    try {
        job();
        database.execute("COMMIT");
    } catch (...) {
        try {
            database.execute("ROLLBACK");
        } catch (const Error&) {
            // A failed read may have ended the transaction already; its own failure is the one to tell.
        }
        throw;
    }
}

} // namespace

std::unique_ptr<HeldEvents> EventStore::allAtOnce() const {
    std::unique_ptr<HeldEvents> events;
    withSmallCache(*database_, [&] {
        inOneRead(*database_, [&] {
            std::vector<std::pair<qint64, std::size_t>> places;
            Statement order = database_->prepare("SELECT ID FROM dati ORDER BY scadenza, ID");
            while (order.step())
                places.emplace_back(order.integer(0), places.size());
            std::sort(places.begin(), places.end());
            events = std::make_unique<HeldEvents>(places.size());
            Statement scan = database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati");
            // The table is kept by ID, so each row's place is usually the next one: a search only
            // when it is not.
            auto next = places.begin();
            while (scan.step()) {
                const HeldEvent event = readHeldEvent(scan);
                auto place = next;
                if (place == places.end() || place->first != event.id)
                    place = std::lower_bound(places.begin(), places.end(), std::pair(event.id, std::size_t(0)));
                if (place == places.end() || place->first != event.id)
                    throw Error(ErrorNumber::internal, QStringLiteral("Impossibile leggere gli eventi."));
                next = place + 1;
                events->hold(place->second, event);
            }
        });
    });
    return events;
}

void EventStore::scanEvents(const std::function<void(const ScannedEvent&)>& each) const {
    withSmallCache(*database_, [&] {
        inOneRead(*database_, [&] {
            // Both in ID order, the UIDs from the index on event_id: one pass over each, side by side.
            std::optional<Statement> uids;
            if (hasSyncState()) {
                uids.emplace(database_->prepare(
                    "SELECT event_id, uid FROM vant_sync_item WHERE event_id IS NOT NULL ORDER BY event_id"));
            }
            bool uidAhead = uids && uids->step();
            Statement scan = database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati ORDER BY ID");
            QByteArray key;
            while (scan.step()) {
                ScannedEvent scanned{readHeldEvent(scan), {}, {}};
                const qint64 id = scanned.event.id;
                while (uidAhead && uids->integer(0) < id)
                    uidAhead = uids->step();
                if (uidAhead && uids->integer(0) == id)
                    scanned.calendarUid = uids->utf8(1);
                key.clear();
                appendDueOrderKey(key, scan, 1, id);
                scanned.orderKey = key;
                each(scanned);
            }
        });
    });
}

std::unique_ptr<HeldEvents> EventStore::held(const EventSequence& list) const {
    constexpr qint64 pageLength = 1024;
    const qint64 size = list.size();
    auto events = std::make_unique<HeldEvents>(std::size_t(size));
    database_->execute("BEGIN");
    try {
        std::size_t count = 0;
        for (qint64 first = 0; first < size; first += pageLength) {
            for (const Event& event : list.read(first, pageLength)) {
                const QByteArray text = event.text.toUtf8();
                events->hold(count++, HeldEvent{event.id, event.due, event.repeatDays, text, event.lastMoved});
            }
        }
        database_->execute("COMMIT");
        // Rows deleted since the list was counted are not there to read.
        events->keepFirst(count);
        return events;
    } catch (...) {
        database_->execute("ROLLBACK");
        throw;
    }
}

std::optional<qint64> EventStore::expiredSize(QDate today, qint64 version) const {
    std::optional<qint64> size;
    if (expiredCount_ && expiredCount_->day == today && expiredCount_->dataVersion == version)
        size = expiredCount_->events;
    else
        size = knownExpiredCount(today);
    sizeCarried_ = !size && expiredCount_ && expiredCount_->day == today && isLarge();
    if (sizeCarried_)
        size = expiredCount_->events;
    return size;
}

std::unique_ptr<EventSequence> EventStore::expiredList(const PagedQuery& query, QDate today,
                                                       std::optional<qint64> endKey) const {
    const qint64 version = dataVersion();
    auto events =
        std::make_unique<PagedEvents>(*database_, query, toDayNumber(today), expiredSize(today, version), endKey);
    if (!sizeCarried_)
        expiredCount_ = KnownCount{events->size(), version, today};
    return events;
}

std::unique_ptr<EventSequence> EventStore::expired(QDate today) const {
    return expiredList(expiredByNextRepetition, today);
}

std::optional<qint64> EventStore::expiredDueBound(QDate today) const {
    std::optional<Statement> unusual;
    try {
        unusual.emplace(database_->prepare(
            "SELECT count(*), min(CASE WHEN typeof(scadenza) IN ('integer', 'real') THEN rip + 0 END),"
            " max(typeof(scadenza) NOT IN ('integer', 'real')) FROM dati INDEXED BY dati_insoliti WHERE " +
            QByteArray(BookSchema::unusualRows)));
    } catch (const Error&) {
        // A book made before the index: no bound.
        return std::nullopt;
    }
    if (!unusual->step())
        return std::nullopt;
    const qint64 day = toDayNumber(today);
    if (unusual->integer(0) == 0)
        return day;
    // A due date stored as a text sorts after every number, wherever its event stands.
    if (unusual->integer(2) != 0)
        return std::nullopt;
    // Expired is scadenza + rip < today, so scadenza < today - rip for the least interval.
    const double least = std::min(0.0, unusual->real(1));
    const double bound = std::ceil(double(day) - least);
    if (!(bound < double(std::numeric_limits<qint64>::max() / 2)))
        return std::nullopt;
    return qint64(bound);
}

std::unique_ptr<EventSequence> EventStore::expiredByDueDate(QDate today) const {
    if (hasIndexByDueDateAndInterval())
        return expiredList(expiredByDueDateIndexed, today, expiredDueBound(today));
    sizeCarried_ = false;
    // A book from before dati_scadenza_rip: reading every row to compare the due date with the
    // next repetition takes seconds on a large book. Both indexes are read alone instead: the few
    // events still to come from one, then every ID in due-date order from the other, skipping those.
    std::vector<qint64> comingIds;
    Statement coming = database_->prepare("SELECT ID FROM dati WHERE scadenza + rip >= :today");
    coming.bind(":today", toDayNumber(today));
    while (coming.step())
        comingIds.push_back(coming.integer(0));
    const IdSet toCome(comingIds);

    std::vector<qint64> ids;
    Statement byDueDate = database_->prepare("SELECT ID FROM dati ORDER BY scadenza, ID");
    while (byDueDate.step()) {
        const qint64 id = byDueDate.integer(0);
        if (!toCome.contains(id))
            ids.push_back(id);
    }
    return std::make_unique<EventsById>(*database_, std::move(ids));
}

namespace {

std::vector<QDate> readDueDates(const Database& database) {
    // One step down the index for each day, instead of a walk over every event.
    Statement days = database.prepare("WITH RECURSIVE day(d) AS ("
                                      " SELECT max(scadenza) FROM dati"
                                      " UNION ALL"
                                      " SELECT (SELECT max(scadenza) FROM dati WHERE scadenza < day.d) FROM day"
                                      " WHERE day.d IS NOT NULL)"
                                      " SELECT d FROM day WHERE d IS NOT NULL");
    std::vector<QDate> dates;
    while (days.step())
        dates.push_back(fromDayNumber(days.integer(0)));
    // Values that are not whole days (fractions, texts, days beyond the readable ones) read as
    // days of their own or as those of others, which the index does not keep in that order.
    std::sort(dates.begin(), dates.end(), std::greater<>());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    return dates;
}

} // namespace

void EventStore::countAhead(QDate today) {
    counts_.start(
        [count = eventCounter(today)] {
            const CountedEvents counted = count();
            return EventCounts::Counts{counted.events, counted.coming};
        },
        today, dataVersion());
}

qint64 EventStore::dataVersion() const {
    // Changes with every commit of another connection to the book.
    Statement version = database_->prepare("PRAGMA data_version");
    return version.step() ? version.integer(0) : 0;
}

std::optional<qint64> EventStore::knownCount() const {
    const std::optional<EventCounts::Counts> counts = counts_.counts(dataVersion());
    return counts ? std::optional<qint64>(counts->all) : std::nullopt;
}

std::optional<qint64> EventStore::knownExpiredCount(QDate today) const {
    if (today != counts_.day())
        return std::nullopt;
    const std::optional<EventCounts::Counts> counts = counts_.counts(dataVersion());
    return counts ? std::optional<qint64>(counts->all - counts->coming) : std::nullopt;
}

bool EventStore::hasIndexByDueDateAndInterval() const {
    Statement index = database_->prepare(
        "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'dati_scadenza_rip')");
    return index.step() && index.integer(0) != 0;
}

std::vector<QDate> EventStore::dueDates() const {
    return readDueDates(*database_);
}

std::function<std::vector<QDate>()> EventStore::dueDatesReader() const {
    return [open = readerOpener()] {
        Database database;
        open(database);
        return readDueDates(database);
    };
}

std::function<void(Database&)> EventStore::readerOpener() const {
    return [path = path_, password = password_, lockWait = lockWait_, vfs = vfs_](Database& database) {
        database.open(path, password, {lockWait, OpenOptions::Access::ReadOnly, vfs});
    };
}

void EventStore::prepareSearchIndex() {
    if (isReadOnly())
        return;
    try {
        SearchIndex::createEmpty(*database_);
    } catch (const Error&) {
        // Searches read every text instead; the next start-up tries again.
    }
}

std::function<bool()> EventStore::searchIndexUpkeep(std::shared_ptr<const std::atomic<bool>> cancelled) const {
    const OpenOptions::Access access = isReadOnly() ? OpenOptions::Access::ReadOnly : OpenOptions::Access::ReadWrite;
    return [path = path_, password = password_, lockWait = lockWait_, vfs = vfs_, access, cancelled] {
        Database database;
        database.open(path, password, {lockWait, access, vfs});
        // Its pages are read once: a large cache would only fill up.
        database.execute("PRAGMA cache_size = -2048");
        return SearchIndex::bringUpToDate(database, cancelled.get());
    };
}

const std::vector<qint64>& EventStore::matching(const QStringList& words) const {
    SearchIndex::matching(*database_, words, searchIndexCurrent_, matched_);
    return matched_;
}

namespace {

// Every ID of a long list in its order, from the index that keeps it.
std::vector<qint64> readListOrder(const Database& database, EventStore::ListOrder order, QDate today) {
    using Order = EventStore::ListOrder;
    const char* sql = "SELECT ID FROM dati ORDER BY scadenza, ID";
    if (order == Order::ExpiredByNextRepetition) {
        sql = "SELECT ID FROM dati WHERE scadenza + rip < :today ORDER BY scadenza + rip, ID";
    } else if (order == Order::ExpiredByDueDate) {
        Statement index = database.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = "
                                           "'dati_scadenza_rip'");
        sql = index.step() ? "SELECT ID FROM dati INDEXED BY dati_scadenza_rip WHERE scadenza + rip < :today"
                             " ORDER BY scadenza, ID"
                           : "SELECT ID FROM dati WHERE scadenza + rip < :today ORDER BY scadenza, ID";
    }
    Statement read = database.prepare(sql);
    if (order != Order::AllByDueDate)
        read.bind(":today", toDayNumber(today));
    std::vector<qint64> ids;
    while (read.step())
        ids.push_back(read.integer(0));
    return ids;
}

} // namespace

std::function<EventStore::ListOrderRead()> EventStore::listOrderReader(ListOrder order, QDate today) const {
    return [open = readerOpener(), asked = ListOrderRead{order, today, dataVersion(), changes_, {}}] {
        ListOrderRead read = asked;
        Database database;
        open(database);
        read.ids = readListOrder(database, read.order, read.today);
        return read;
    };
}

void EventStore::takeListOrder(ListOrderRead read) {
    if (read.changes == changes_ && read.dataVersion == dataVersion())
        readOrder_ = std::move(read);
}

bool EventStore::hasListOrder(ListOrder order, QDate today) const {
    return readOrder_ && readOrder_->order == order && readOrder_->today == today &&
           readOrder_->dataVersion == dataVersion() && readOrder_->changes == changes_;
}

std::unique_ptr<EventSequence> EventStore::inListOrder(ListOrder order, QDate today,
                                                       const std::vector<qint64>& ids) const {
    if (!hasListOrder(order, today)) {
        readOrder_.reset();
        readOrder_ = ListOrderRead{order, today, dataVersion(), changes_, readListOrder(*database_, order, today)};
    }
    std::vector<qint64> listed;
    listed.reserve(ids.size());
    // A byte for each ID where they are dense, as the engine hands them out: one look each, for a
    // walk through a million.
    const bool dense = !ids.empty() && ids.front() >= 0 && ids.back() < qint64(1) << 26;
    if (dense) {
        std::vector<unsigned char> marked(std::size_t(ids.back()) + 1);
        for (const qint64 id : ids)
            marked[std::size_t(id)] = 1;
        for (const qint64 id : readOrder_->ids)
            if (id >= 0 && id <= ids.back() && marked[std::size_t(id)])
                listed.push_back(id);
    } else {
        const IdSet wanted(ids);
        for (const qint64 id : readOrder_->ids)
            if (wanted.contains(id))
                listed.push_back(id);
    }
    return std::make_unique<EventsById>(*database_, std::move(listed));
}

bool EventStore::hasSyncAccount() const {
    Statement table =
        database_->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vant_sync_account'");
    if (!table.step())
        return false;
    Statement account = database_->prepare("SELECT 1 FROM vant_sync_account");
    return account.step();
}

std::function<void(SyncLedger&)> EventStore::syncLedgerOpener() const {
    return [path = path_, password = password_, lockWait = lockWait_, vfs = vfs_](SyncLedger& ledger) {
        ledger.open(path, password, {lockWait, OpenOptions::Access::ReadWrite, vfs});
    };
}

bool EventStore::hasEventsOn(QDate day) const {
    Statement any = database_->prepare("SELECT EXISTS (SELECT 1 FROM dati WHERE " VANT_DUE_ON_DAY ")");
    bindDay(any, day, false);
    return any.step() && any.integer(0) != 0;
}

qint64 EventStore::add(const Event& event) {
    forgetCounts();
    auto uncertain = qScopeGuard([this] { noteUncertain(); });
    const qint64 id = insertEvent(*database_, event);
    uncertain.dismiss();
    noteAdded(1);
    return id;
}

namespace {

void insertAll(const Database& database, const std::vector<Event>& events) {
    Statement insert =
        database.prepare("INSERT INTO dati (ID, scadenza, rip, info, davi) VALUES (:id, :due, :repeat, :text, :moved)");
    const CalendarRepeats repeats(database);
    for (const Event& event : events) {
        if (event.id > 0)
            insert.bind(":id", event.id);
        else
            insert.bindNull(":id");
        insert.bind(":due", toDayNumber(event.due)).bind(":repeat", event.repeatDays).bind(":text", event.text);
        if (event.lastMoved)
            insert.bind(":moved", toDayNumber(*event.lastMoved));
        else
            insert.bindNull(":moved");
        insert.run();
        insert.reset();
        if (event.calendar)
            repeats.write(event.id > 0 ? event.id : database.lastInsertId(), event.calendar);
    }
}

} // namespace

void EventStore::addAll(const std::vector<Event>& events) {
    forgetCounts();
    auto uncertain = qScopeGuard([this] { noteUncertain(); });
    Transaction transaction(*database_);
    insertAll(*database_, events);
    transaction.commit();
    uncertain.dismiss();
    noteAdded(qint64(events.size()));
}

bool EventStore::addAllIfEmpty(const std::vector<Event>& events) {
    forgetCounts();
    auto uncertain = qScopeGuard([this] { noteUncertain(); });
    Transaction transaction(*database_);
    Statement any = database_->prepare("SELECT EXISTS (SELECT 1 FROM dati)");
    if (any.step() && any.integer(0) != 0) {
        uncertain.dismiss();
        return false;
    }
    insertAll(*database_, events);
    transaction.commit();
    uncertain.dismiss();
    noteAdded(qint64(events.size()));
    return true;
}

// The row is compared as readEvent reads it, not value by value in SQL: a fraction or a text that
// another program stored reads as a whole day and would never equal it, so that its event could
// neither be saved nor deleted. The write transaction keeps any other writer out between the
// comparison and the change.
bool EventStore::isAsLoaded(const Event& loaded) const {
    return readsAs(*database_, loaded);
}

bool EventStore::updateIfUnchanged(const Event& loaded, const Event& changed) {
    forgetCounts();
    Transaction transaction(*database_);
    if (!isAsLoaded(loaded))
        return false;
    writeEventValues(*database_, loaded.id, changed);
    transaction.commit();
    return true;
}

bool EventStore::removeIfUnchanged(const Event& loaded) {
    forgetCounts();
    auto uncertain = qScopeGuard([this] { noteUncertain(); });
    Transaction transaction(*database_);
    if (!isAsLoaded(loaded)) {
        uncertain.dismiss();
        return false;
    }
    Statement deletion = database_->prepare("DELETE FROM dati WHERE ID = :id");
    deletion.bind(":id", loaded.id).run();
    CalendarRepeats(*database_).remove(loaded.id);
    transaction.commit();
    uncertain.dismiss();
    noteAdded(-1);
    return true;
}

QHash<qint64, CalendarRepeat> EventStore::calendarRepeats() const {
    return CalendarRepeats(*database_).all();
}

void EventStore::attachCalendarRepeats(std::vector<Event>& events) const {
    CalendarRepeats(*database_).attach(events);
}

std::optional<Event> EventStore::event(qint64 id) const {
    Statement row = database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE ID = :id");
    row.bind(":id", id);
    if (!row.step())
        return std::nullopt;
    Event found = readEvent(row);
    CalendarRepeats(*database_).attach(found);
    return found;
}

namespace {

bool hasMissedRepetition(const Event& event, QDate today) {
    return event.repeatDays > 0 && event.nextRepetition() < today;
}

constexpr const char* moveToRepetitionStatement =
    "UPDATE dati SET scadenza = :due, rip = :repeat, davi = :today WHERE ID = :id";

void moveToRepetition(Statement& move, const Event& event, QDate today) {
    const QDate due = event.repetitionOnOrAfter(today);
    move.bind(":due", toDayNumber(due))
        .bind(":repeat", event.repeatDaysFrom(due))
        .bind(":today", toDayNumber(today))
        .bind(":id", event.id)
        .run();
    move.reset();
}

} // namespace

bool EventStore::moveToNextRepetition(const Event& listed, QDate today) {
    if (!hasMissedRepetition(listed, today))
        return false;
    forgetCounts();
    Transaction transaction(*database_);
    if (!isAsLoaded(listed))
        return false;
    Statement move = database_->prepare(moveToRepetitionStatement);
    moveToRepetition(move, listed, today);
    transaction.commit();
    return true;
}

qint64 EventStore::moveAllToNextRepetition(QDate today) {
    forgetCounts();
    Transaction transaction(*database_);
    Statement expired = database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE scadenza + rip < :today");
    expired.bind(":today", toDayNumber(today));
    std::vector<Event> missed;
    while (expired.step()) {
        const Event event = readEvent(expired);
        if (hasMissedRepetition(event, today))
            missed.push_back(event);
    }
    CalendarRepeats(*database_).attach(missed);
    Statement move = database_->prepare(moveToRepetitionStatement);
    for (const Event& event : missed)
        moveToRepetition(move, event, today);
    transaction.commit();
    return qint64(missed.size());
}

bool EventStore::restore(const Event& deleted, bool keepSyncState) {
    forgetCounts();
    auto uncertain = qScopeGuard([this] { noteUncertain(); });
    Transaction transaction(*database_);
    Statement taken = database_->prepare("SELECT EXISTS (SELECT 1 FROM dati WHERE ID = :id)");
    taken.bind(":id", deleted.id);
    if (!taken.step() || taken.integer(0) != 0) {
        uncertain.dismiss();
        return false;
    }
    if (!keepSyncState && hasSyncState()) {
        Statement letGo = database_->prepare("UPDATE vant_sync_item SET event_id = NULL WHERE event_id = :id");
        letGo.bind(":id", deleted.id).run();
    }
    insertAll(*database_, {deleted});
    transaction.commit();
    uncertain.dismiss();
    noteAdded(1);
    return true;
}

bool EventStore::hasSyncState() const {
    Statement table =
        database_->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vant_sync_item'");
    return table.step();
}

bool EventStore::followsCalendarRule(qint64 id) const {
    if (!hasSyncState())
        return false;
    Statement rule = database_->prepare("SELECT rule_in_days FROM vant_sync_item WHERE event_id = :id");
    rule.bind(":id", id);
    return rule.step() && rule.integer(0) == 0;
}

QString EventStore::bookIdentifier() {
    return BookIdentity(*database_).identifier();
}

} // namespace vant
