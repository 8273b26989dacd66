#pragma once

#include "core/event.h"
#include "core/event_sequence.h"
#include "store/event_counts.h"
#include "store/held_events.h"
#include "store/open_options.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vant {

class Database;
struct PagedQuery;
class SyncLedger;

// The book of events in its SQLCipher file, with every operation that the program and its tools
// make on it. All SQL of the program lives in this layer.
class EventStore {
public:
    EventStore();
    ~EventStore();
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    // Writes a new, empty book at path, readable and writable by its owner only. Refuses (Error)
    // to touch a file that is already there.
    static void create(const QString& path, const QString& password);

    // Opens a book that exists and checks the password by reading it. OpenOptions::accessFor(path)
    // is the access that the book's file and folder allow.
    void open(const QString& path, const QString& password, const OpenOptions& options = {});
    void close();
    bool isOpen() const;
    // Whether the book was opened read-only, or could be opened for reading only. Each change then
    // fails with an Error that may pass, and rollForward moves nothing.
    bool isReadOnly() const;

    // Today's list: the events due today, and those whose next repetition is today, in the order
    // the database finds them. Each of the second kind is then moved forward: its due date becomes
    // today and its last move today. The whole list is read before anything is written, and the
    // moves land together or not at all. Returns the events as they were listed, before the move.
    // A read-only book is listed and left as it is; no event is ever moved back to today.
    std::vector<Event> rollForward(QDate today);

    // The events that today's list shows on a day, as rollForward lists them, without moving any.
    std::vector<Event> listedOn(QDate day) const;
    // The events due on a day, in the order the database finds them. Here and in the other
    // searches by day, an event is due on the day its stored due date reads as (see readEvent).
    std::vector<Event> dueOn(QDate day) const;
    // Every event, by due date (ties by ID). Its size is counted, or known from the last count and
    // this store's changes since; when another connection has written since then, a large book's
    // list takes the size it had (see sizeCarried), since counting it there and then would keep
    // the window waiting.
    std::unique_ptr<EventSequence> all() const;
    // Whether the last long list (all, expired, expiredByDueDate) took its size from before another
    // connection's commit. A CountedEvents then tells whether it still stands.
    bool sizeCarried() const { return sizeCarried_; }
    // From this many events on, the long lists carry their sizes as above: counting a book whose
    // pages another connection's commit has pushed out of the cache takes about 10 ms for every
    // 100,000 events.
    static constexpr qint64 defaultLargeBook = 100000;
    void setLargeBook(qint64 events) { largeBook_ = events; }
    // A count of every event and of those still to come on a day, read on a connection of its own
    // by the function eventCounter returns (it may run on another thread), with this store's state
    // when that function was made.
    struct CountedEvents {
        qint64 events = 0;
        // Those whose next repetition is on the day or later.
        qint64 coming = 0;
        QDate day;
        qint64 dataVersion = 0;
        quint64 writes = 0;
        quint64 changes = 0;
    };
    std::function<CountedEvents()> eventCounter(QDate today) const;
    // Takes the count for the long lists when nothing has been written to the book since its
    // counter was made; false, taking nothing, otherwise.
    bool takeCount(const CountedEvents& counted);
    // Every event in the order the table keeps them: one scan, with no step along an index.
    std::vector<Event> everyEventUnordered() const;
    // The same list as all(), held whole: for a reader of every row, several times faster than
    // all()'s pages, which look each row up from the index. The order comes from the index alone,
    // the rows from one scan of the table.
    std::unique_ptr<HeldEvents> allAtOnce() const;
    // One event of scanEvents, valid until the next: its place in the order of all() as
    // appendDueOrderKey writes it, and the calendar UID that the sync keeps for it (empty for none).
    struct ScannedEvent {
        HeldEvent event;
        QByteArrayView orderKey;
        QByteArrayView calendarUid;
    };
    // Every event, in the order the table keeps them, handed to each one at a time in one read
    // transaction: for a reader of every row that keeps only what it needs of each, in little
    // memory however large the book. An Error that each throws ends the scan.
    void scanEvents(const std::function<void(const ScannedEvent&)>& each) const;
    // The events of a list read from this store, held whole: a copy that the writes of other
    // connections (a sync) leave as it is, its pages read in one read transaction.
    std::unique_ptr<HeldEvents> held(const EventSequence& list) const;
    // The events whose next repetition is before today, by next repetition (ties by ID).
    std::unique_ptr<EventSequence> expired(QDate today) const;
    // The same events by due date (ties by ID).
    std::unique_ptr<EventSequence> expiredByDueDate(QDate today) const;

    // Starts counting the events, and those expired on today, on a connection of its own on another
    // thread: the first long list shown takes its size from there while nothing was written since.
    void countAhead(QDate today);

    // Every day on which some event falls due, the latest first, each once.
    std::vector<QDate> dueDates() const;
    // The same, read on a connection of its own that the returned function opens: it may run on
    // another thread while this store goes on. Reading every date of a large book takes a while.
    std::function<std::vector<QDate>()> dueDatesReader() const;
    bool hasEventsOn(QDate day) const;

    // The full-text index of the texts (see SearchIndex). A book that can be written and has none
    // gets an empty one, which searchIndexUpkeep builds; a failure only leaves it without.
    void prepareSearchIndex();
    // Checks the index against the texts and builds what it lacks, on a connection of its own that
    // the returned function opens (it may run on another thread), stopping between two of its
    // transactions once cancelled is set. Returns whether the index is then current. Throws Error.
    std::function<bool()> searchIndexUpkeep(std::shared_ptr<const std::atomic<bool>> cancelled) const;
    // Searches read the index only once its upkeep found it current, every text before.
    void setSearchIndexCurrent(bool current) { searchIndexCurrent_ = current; }
    bool isSearchIndexCurrent() const { return searchIndexCurrent_; }
    // The IDs, ascending, of the events whose text has every word (see SearchIndex::matching), valid
    // until the next search.
    const std::vector<qint64>& matching(const QStringList& words) const;
    // The orders of the long lists.
    enum class ListOrder { AllByDueDate, ExpiredByNextRepetition, ExpiredByDueDate };
    // The events of ids (ascending) in a long list's order (the expired ones of today), read by ID.
    // The list's order is read once and kept until the book changes.
    std::unique_ptr<EventSequence> inListOrder(ListOrder order, QDate today, const std::vector<qint64>& ids) const;
    // A long list's order, every ID, and the state of the book it was read in.
    struct ListOrderRead {
        ListOrder order = ListOrder::AllByDueDate;
        QDate today;
        qint64 dataVersion = 0;
        quint64 changes = 0;
        std::vector<qint64> ids;
    };
    // Reads the order that inListOrder needs first, on a connection of its own that the returned
    // function opens: it may run on another thread while the user starts typing.
    std::function<ListOrderRead()> listOrderReader(ListOrder order, QDate today) const;
    // Keeps an order so read when nothing has been written to the book since its reader was made.
    void takeListOrder(ListOrderRead read);
    // Whether the order that inListOrder needs is kept, and stands.
    bool hasListOrder(ListOrder order, QDate today) const;

    // Whether sync set-up gave the book a calendar server.
    bool hasSyncAccount() const;
    // Opens a ledger on the same book with this store's password, on a connection of its own: it
    // may run on another thread while this store goes on.
    std::function<void(SyncLedger&)> syncLedgerOpener() const;

    // Stores a new event and returns its ID.
    qint64 add(const Event& event);
    // Stores many events in one transaction, all or none. An event whose ID is above 0 keeps it;
    // a last move that is set is stored too.
    void addAll(const std::vector<Event>& events);
    // The same into a book that has no events yet; false, with nothing written, when it has some.
    // The check and the writes are one transaction, so no event can come in between.
    bool addAllIfEmpty(const std::vector<Event>& events);
    // Writes the due date, interval and text of changed onto an event as it was read from the book,
    // or removes it: only while its row still reads exactly as loaded (ID, due date, interval, text
    // and last move), checked and written in one transaction. False, with nothing written, when
    // another program changed or removed it since. The ID of changed is not used, and the last
    // move is the roll-forward's alone: an update keeps it.
    bool updateIfUnchanged(const Event& loaded, const Event& changed);
    bool removeIfUnchanged(const Event& loaded);
    // Gives events read from a list their calendar rules (see CalendarRepeats): the long lists read
    // `dati` alone.
    void attachCalendarRepeats(std::vector<Event>& events) const;
    // Every event's rule of months or years, by event ID.
    QHash<qint64, CalendarRepeat> calendarRepeats() const;
    // The event with this ID as the book holds it; nothing when there is none.
    std::optional<Event> event(qint64 id) const;
    // Moves a repeating event whose next repetition is before today to its repetition on or after
    // today (see Event::repetitionOnOrAfter), its last move today, as the roll-forward would have
    // moved it on each day it was missed: only while its row reads exactly as listed. False, with
    // nothing written, when it changed since, or is not such an event.
    bool moveToNextRepetition(const Event& listed, QDate today);
    // The same for every such event, read whole and then moved in one transaction; returns how many.
    qint64 moveAllToNextRepetition(QDate today);
    // Puts a deleted event back as it was read (ID, due date, interval, text and last move), in one
    // transaction. A delete leaves the event's sync state in the book until a sync sends it; the
    // event finds that state again by its ID when keepSyncState is true. Otherwise a state left is
    // let go (the book deleted the event, as a sync that ran since may have told the server
    // already) and the event goes up as new. False, with nothing written, when another event has
    // taken the ID since.
    bool restore(const Event& deleted, bool keepSyncState);

    // Whether the event came from a calendar server whose rule of repetition the book cannot say in
    // days: its date and interval are the server's, and only its text may be changed here.
    bool followsCalendarRule(qint64 id) const;

    // The book's random identifier, stored in it the first time it is asked for (see BookIdentity).
    QString bookIdentifier();

private:
    bool isAsLoaded(const Event& loaded) const;
    // Whether the book has ever been synced or imported a calendar's events.
    bool hasSyncState() const;
    // What the counts started by countAhead say, while they stand.
    std::optional<qint64> knownCount() const;
    std::optional<qint64> knownExpiredCount(QDate today) const;
    qint64 dataVersion() const;
    // Opens a connection of its own to this book, to read on another thread.
    std::function<void(Database&)> readerOpener() const;
    // A change of this store's that adds (or, below 0, removes) events, or that may have.
    void noteAdded(qint64 events);
    void noteUncertain();
    bool hasIndexByDueDateAndInterval() const;

    std::unique_ptr<Database> database_;
    // What a second connection to the same book needs.
    QString path_;
    QString password_;
    std::chrono::milliseconds lockWait_ = OpenOptions::defaultLockWait;
    QString vfs_;
    // Waited for when a list needs them, and forgotten by every change this store makes.
    mutable EventCounts counts_;
    // The number of events as last counted, at the data version of the count, and kept up with
    // this store's own changes; writes_ counts those that added or removed events. The expired
    // events' count is for its day, and forgotten by this store's changes.
    struct KnownCount {
        qint64 events = 0;
        qint64 dataVersion = 0;
        QDate day;
    };
    // The size the expired list takes without counting: the known one, or on a large book the one
    // from before another connection's commit (which sets sizeCarried_); none when it must be counted.
    std::optional<qint64> expiredSize(QDate today, qint64 dataVersion) const;
    std::unique_ptr<EventSequence> expiredList(const PagedQuery& query, QDate today,
                                               std::optional<qint64> endKey = std::nullopt) const;
    // A due date that every expired event is due before, read from index dati_insoliti: today
    // where no event has an interval below 0; nothing where the book lacks the index, or has a
    // due date that is no number.
    std::optional<qint64> expiredDueBound(QDate today) const;
    bool isLarge() const;
    // Every write of this store: the counts it had no longer stand.
    void forgetCounts();
    mutable std::optional<KnownCount> allCount_;
    mutable std::optional<KnownCount> expiredCount_;
    mutable bool sizeCarried_ = false;
    qint64 largeBook_ = defaultLargeBook;
    quint64 writes_ = 0;
    // Every write of this store, which may move events into or out of the expired ones.
    quint64 changes_ = 0;
    bool searchIndexCurrent_ = false;
    // A long list's order as last read.
    mutable std::optional<ListOrderRead> readOrder_;
    // The last search's IDs, its room kept for the next.
    mutable std::vector<qint64> matched_;
};

} // namespace vant
