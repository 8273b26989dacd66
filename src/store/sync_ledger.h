#pragma once

#include "core/event.h"
#include "store/open_options.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vant {

class Database;

// Where a book syncs: what set-up found, never the password.
struct SyncAccountRecord {
    QString serverUrl;   // as the user gave it
    QString calendarUrl; // the calendar collection
    QString user;
    QString calendarName;
    QByteArray trustedCertificate; // SHA-256 in hex, or empty
    bool allowHttp = false;
    // How the server asked for the login at set-up: "basic" (sent up front), "digest", or "" for
    // none (the login then waits for the server's challenge).
    QString loginScheme = QStringLiteral("basic");
};

// How the last syncs went, for "sync status" and the window.
struct SyncProgress {
    QByteArray syncToken;
    QDateTime lastSync;    // the end of the last sync that finished; invalid before the first
    QDateTime lastFailure; // invalid when the last sync finished
    QString failureReason;
    // The server refused sync-collection: its syncs ask only for the whole listing (until set-up).
    bool withoutSyncCollection = false;
};

// The due date, interval and text of an event as the book and the server last agreed on them.
struct SyncedValues {
    QDate due;
    qint64 repeatDays = 0;
    QString text;
    friend bool operator==(const SyncedValues&, const SyncedValues&) = default;
};

// One event's sync state, by its calendar UID.
struct SyncItem {
    QString uid;
    // The event in the book; none once the book deleted it while the server still has it.
    std::optional<qint64> eventId;
    // Its resource on the server; empty while it is not there yet.
    QString href;
    // The server's ETag of the resource as last synced; empty when not known to match.
    QByteArray etag;
    bool bornOnServer = false;
    // Whether its repetition reads in days (an event of the book, or a server rule of None or
    // InDays): a rule that does not refuses a date or interval typed in the book.
    bool ruleInDays = true;
    // None for an event never synced.
    std::optional<SyncedValues> synced;
    // The values of a write sent whose answer never came (a lost reply, a sync killed): the next
    // sync tells by what the server holds whether it arrived. None when no write is in doubt.
    std::optional<SyncedValues> pending;
    // Of what the book shows of the server's resource as last agreed (the bytes of its SUMMARY,
    // DTSTART, RRULE…), when the book knows it: another change of those bytes is a change on the
    // server even where it reads as the same values.
    std::optional<quint64> fingerprint;
    // Whether the book made the resource after the sync token it keeps: a listing of the changes
    // since that token may leave out such a resource once another client deleted it.
    bool createdSinceToken = false;
};

// A conflict kept for "sync status": when, and the text of the event of which both versions were
// kept.
struct SyncConflict {
    QDateTime at;
    QString text;
};

// A resource of the server that the sync leaves alone: a second one with the UID of an event the
// book already has, say. Named in "sync status"; looked at again only when its ETag changes.
struct AsideResource {
    QString href;
    QByteArray etag;
    QString uid;
    QString reason; // in Italian, for "sync status"
};

// The book as the sync sees it, on a connection of its own: the events of dati and, in tables
// beside it (vant_sync_account, vant_sync_item, vant_sync_conflict, vant_sync_removal,
// vant_sync_aside), the server, each event's sync state, the conflicts kept, the recent deletions
// that the server's listings caused and the resources left alone. Opening a book for writing
// brings the tables that an earlier version made up to date. Every change that touches an event and its state is one
// short transaction, so a sync killed at any moment leaves both in step.
class SyncLedger {
public:
    SyncLedger();
    ~SyncLedger();
    SyncLedger(const SyncLedger&) = delete;
    SyncLedger& operator=(const SyncLedger&) = delete;

    void open(const QString& path, const QString& password, const OpenOptions& options = {});
    bool isReadOnly() const;

    std::optional<SyncAccountRecord> account() const;
    // Whether some event repeats by months or years (see CalendarRepeats), which the sync does not
    // carry to a server yet.
    bool hasCalendarRepeats() const;
    // Set-up: keeps the sync state when the calendar is the same, else starts it afresh; either way
    // what was learnt of the server's sync-collection is asked again.
    void setAccount(const SyncAccountRecord& account);
    // Forgets the server, the sync state and the conflicts; touches no event.
    void forgetAccount();

    SyncProgress progress() const;
    // The token of a listing whose changes are all in the book: every resource made before it is
    // covered by it.
    void setSyncToken(const QByteArray& token);
    void recordSuccess(const QDateTime& at);
    // The same with the token, as setSyncToken keeps it, in one write: for a sync that wrote
    // nothing else since its listing.
    void recordSuccess(const QDateTime& at, const QByteArray& syncToken);
    void recordFailure(const QDateTime& at, const QString& reason);
    void setWithoutSyncCollection(bool without);
    void recordConflict(const SyncConflict& conflict);
    std::vector<SyncConflict> conflicts() const;

    // Events deleted in the book because the server no longer listed them, counted over a time:
    // the guard against a server that drops a part of the calendar at every sync.
    int removalsSince(const QDateTime& since) const;
    // A sync's such deletions, forgetting those before forgetBefore.
    void recordRemovals(const QDateTime& at, int count, const QDateTime& forgetBefore);
    // After the user let them go: they no longer count.
    void forgetRemovals();

    std::vector<AsideResource> asideResources() const;
    void setAside(const AsideResource& resource);
    void removeAside(const QString& href);

    // Where the book's writes stand: two marks are equal when neither this connection nor another
    // wrote anything between them, so that what was read before the first still reads the same.
    struct WriteMark {
        qint64 ownChanges = 0;   // rows this connection wrote
        qint64 otherCommits = 0; // moves with every commit of another connection
        friend bool operator==(const WriteMark&, const WriteMark&) = default;
    };
    WriteMark writeMark() const;

    // The book's random identifier, as BookIdentity keeps it (made when missing).
    QString bookIdentifier();

    // Every sync state, without the server copies.
    std::vector<SyncItem> items() const;
    // The same, read in chunks of at most chunkSize by rowid as forEachEvent reads, none held.
    void forEachItem(const std::function<void(const SyncItem&)>& visit, int chunkSize = 2000) const;
    // The same of the states that came from the server, were synced and have their event: each
    // chunk a read of at most chunkSize rowids, only those it finds read whole.
    void forEachSyncedServerItem(const std::function<void(const SyncItem&)>& visit, int chunkSize = 5000) const;
    // Every event by ID with its state (or none), and in its place every state whose event is no
    // longer in the book (event null): a chunk of events and the states of their IDs at a time,
    // each a read of its own.
    void forEachEventAndItem(const std::function<void(const Event* event, const SyncItem* item)>& visit,
                             int chunkSize = 2000) const;
    std::optional<SyncItem> item(const QString& uid) const;
    std::optional<SyncItem> itemOfEvent(qint64 eventId) const;
    // The server's resource as last synced, for events whose copy the book keeps.
    QByteArray serverCopy(const QString& uid) const;

    // Every event of the book, read in chunks of at most chunkSize rows by ID, each chunk a read of
    // its own so that no long read holds back a writer.
    void forEachEvent(const std::function<void(const Event&)>& visit, int chunkSize = 5000) const;
    std::optional<Event> event(qint64 id) const;

    // Each of these is one transaction. serverCopy empty keeps none.
    // A server's event comes into the book: a new event and its state.
    qint64 addFromServer(const SyncItem& state, const Event& event, const QByteArray& serverCopy);
    // Many of them together, all or none: a first sync takes in a whole calendar.
    struct ServerEvent {
        SyncItem state;
        Event event;
        QByteArray serverCopy;
    };
    void addAllFromServer(const std::vector<ServerEvent>& events);
    // Writes the event and its state together; the event only while its row still reads as
    // expected (false, with nothing written, when another program changed it since).
    bool updateFromServer(const Event& expected, const Event& changed, const SyncItem& state,
                          const QByteArray& serverCopy);
    // Removes the event (only while it reads as expected) and its state together.
    bool removeFromServer(const Event& expected, const QString& uid);
    // Stores or replaces a state alone.
    void saveItem(const SyncItem& state);
    void saveItem(const SyncItem& state, const QByteArray& serverCopy);
    // Many states together, all or none; a server copy where one is given (empty keeps none).
    struct SavedItem {
        SyncItem state;
        std::optional<QByteArray> serverCopy;
    };
    void saveItems(const std::vector<SavedItem>& items);
    void removeItem(const QString& uid);
    // A conflict, in one transaction: the event takes the server's version (as updateFromServer
    // writes it) and its values as they were go into a new event with copyState, never synced.
    // False, with nothing written, when the event no longer reads as expected.
    bool keepBoth(const Event& expected, const Event& serverVersion, const SyncItem& state,
                  const QByteArray& serverCopy, const SyncItem& copyState);

    // An event of a calendar file, with its UID and its own component (kept as its server copy,
    // so that a later sync sends it whole).
    struct ImportedEvent {
        Event event;
        QString uid;
        bool ruleInDays = true;
        QByteArray component;
    };
    // Brings the events into the book in one transaction, all or none, each with a sync state
    // that has its UID and no server yet; an event whose UID the book already has is skipped.
    // Returns the UIDs skipped.
    QStringList importEvents(const std::vector<ImportedEvent>& events);

private:
    std::unique_ptr<Database> database_;
};

} // namespace vant
