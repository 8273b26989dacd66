#pragma once

#include "store/sync_ledger.h"
#include "sync/calendar_mapping.h"

#include <QByteArray>
#include <QDate>
#include <optional>
#include <span>

namespace vant {

// The sync's decisions: what it does with one event, from what the book, the sync state and the
// server say of it. Pure: nothing here reads or writes the book or the server.

// What the book says of an event against what the book and the server last agreed on.
enum class BookSide {
    Absent,   // no event, and nothing agreed on
    New,      // an event, and nothing agreed on yet
    AsAgreed, // the event reads as agreed (one due before today as its next occurrence)
    Changed,  // the event reads otherwise
    Deleted,  // agreed on once, no longer in the book
};

// What the server says of the event's resource.
enum class ServerSide {
    Absent,    // no resource, and nothing agreed on
    New,       // a resource, and nothing agreed on yet
    AsAgreed,  // as agreed: the ETag agreed on, or a new one that the book's own write made
    Touched,   // another ETag and the same bytes of what the book shows: the rest changed
    Changed,   // what the book shows of it changed
    Deleted,   // agreed on once, no longer on the server
    MovedOn,   // as agreed, and its rule's next occurrence is now past the book's date (the book has it)
    Duplicate, // a second resource with the UID of an event that the book has with another
};

// What the book keeps of the event's sync.
enum class StateSide {
    None,      // nothing
    NotAgreed, // a state and nothing agreed on: never sent, or its first write's answer lost
    Agreed,    // the values, the resource and its ETag that both sides last held
};

enum class SyncAction {
    Nothing,
    TakeIn,         // the server's version into the book (a new event when the book has none)
    Send,           // the book's version to the server (a new resource when it has none)
    SendAgainAsNew, // forget the resource; the book's version goes up as new
    DeleteInBook,
    DeleteOnServer,
    KeepBoth, // the server's version into the event, the book's into a new one sent as new
    Pair,     // both hold the same: note the server's resource as agreed
    Move,     // the book's date follows the server's rule; nothing is sent
    Forget,   // gone on both sides: the state goes
    SetAside, // the resource is left alone on the server and named in "sync status"
};

// Whether the book and the server hold the same, for the rows where it decides.
enum class Match { Any, Same, Different };

struct SyncDecision {
    StateSide state;
    BookSide book;
    ServerSide server;
    Match match;
    SyncAction action;
    const char* why;
};

// Every case the sync meets, one row each.
std::span<const SyncDecision> syncDecisions();

// The action of the row for these sides; same says whether the book and the server hold the same.
// Throws std::logic_error for sides that no row has: they cannot be met.
SyncAction decide(StateSide state, BookSide book, ServerSide server, bool same);

// What the server says of one event's resource, as the sync read it.
struct ServerReading {
    enum class Presence {
        Unmentioned, // a listing of the changes since the token does not name it: unchanged
        Listed,      // listed with the ETag the state has (not fetched), or fetched
        Gone,        // deleted since the token, or missing from a listing of the whole calendar
    };
    Presence presence = Presence::Unmentioned;
    QByteArray etag;
    // The resource as fetched; none when it was not.
    std::optional<CalendarEvent> fetched;
    bool duplicate = false;
    // For an event of the server due before today whose resource was not fetched: its rule's next
    // occurrence from the copy that the book keeps.
    std::optional<QDate> nextFromCopy;
};

// The three sides of one event, and the state as the decision takes it.
struct EventSides {
    StateSide state = StateSide::None;
    BookSide book = BookSide::Absent;
    ServerSide server = ServerSide::Absent;
    bool same = false;
    // The state with a write in doubt settled by what the server holds: the write arrived (its
    // values agreed on), did not (as before it), or is taken as handed over (the server deleted
    // the event since). Meaningful unless state is None.
    SyncItem settled;
};

// Reads the sides of one event: the book's values (none when it has no event), its sync state
// (none when it keeps none) and what the server said, on the sync's day.
EventSides readSides(const std::optional<SyncedValues>& book, const std::optional<SyncItem>& state,
                     const ServerReading& server, QDate today);

// Whether two readings of an event say the same from today on: the same text as a resource holds
// it, and for a repetition in days the same interval and the same next occurrence on or after
// today, so that an event due before today is the same as its next occurrence. Of a rule that the
// book cannot hold (ruleInDays false) the dates are the server's own, and only the texts count.
bool sameFromToday(const SyncedValues& a, const SyncedValues& b, bool ruleInDays, QDate today);

// The event's next occurrence on or after today: its due date when it does not repeat or is not
// due yet.
QDate nextOccurrence(const SyncedValues& values, QDate today);

SyncedValues valuesOf(const CalendarEvent& event);

} // namespace vant
