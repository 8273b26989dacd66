#include "sync/sync_decision.h"

#include "sync/shown_properties.h"

#include <stdexcept>

namespace vant {

namespace {

using St = StateSide;
using B = BookSide;
using S = ServerSide;
using M = Match;
using A = SyncAction;

// clang-format off
constexpr SyncDecision decisions[] = {
    // Nothing kept of it: a first sync, a new set-up, an event new on one side.
    {St::None, B::New, S::Absent, M::Any, A::Send, "an event of the book that the server has not seen"},
    {St::None, B::Absent, S::New, M::Any, A::TakeIn, "an event of the server that the book has not seen"},
    {St::None, B::New, S::New, M::Same, A::Pair,
     "both hold it (the book's own event after a new set-up, or one with the same date, interval and text): paired, "
     "not doubled"},
    {St::None, B::New, S::New, M::Different, A::KeepBoth,
     "the book's own UID with other contents, and nothing says which came first: both kept"},
    {St::None, B::Absent, S::Duplicate, M::Any, A::SetAside,
     "a second resource with the UID of an event the book has: the book keeps the one it pairs (else the first by "
     "path) and leaves this one alone"},

    // A state and nothing agreed on: never sent (an import, a conflict's copy), or a first write
    // whose answer was lost and which the server does not list.
    {St::NotAgreed, B::New, S::Absent, M::Any, A::Send,
     "not on the server: sent as new (a first write that arrived and was deleted since looks the same, and losing a "
     "new event would be worse)"},
    {St::NotAgreed, B::Absent, S::Absent, M::Any, A::Forget, "deleted in the book before the server had it"},
    {St::NotAgreed, B::New, S::New, M::Same, A::Pair, "the server holds what the book does"},
    {St::NotAgreed, B::New, S::New, M::Different, A::KeepBoth, "nothing says which came first: both kept"},
    {St::NotAgreed, B::Absent, S::New, M::Any, A::TakeIn,
     "deleted in the book, and the server's resource is not the book's own write: kept"},

    // Agreed on: the three-way cases.
    {St::Agreed, B::AsAgreed, S::AsAgreed, M::Any, A::Nothing, "nothing changed"},
    {St::Agreed, B::AsAgreed, S::Touched, M::Any, A::Pair, "only what the book does not show changed: the new ETag and copy noted"},
    {St::Agreed, B::AsAgreed, S::Changed, M::Any, A::TakeIn, "changed on the server only"},
    {St::Agreed, B::AsAgreed, S::Deleted, M::Any, A::DeleteInBook, "deleted on the server, unchanged in the book"},
    {St::Agreed, B::AsAgreed, S::MovedOn, M::Any, A::Move,
     "the server's rule has moved past the book's date: the book follows it and sends nothing"},
    {St::Agreed, B::Changed, S::AsAgreed, M::Any, A::Send, "changed in the book only"},
    {St::Agreed, B::Changed, S::Touched, M::Any, A::Send,
     "changed in the book; the server changed only the rest, which the edit keeps"},
    {St::Agreed, B::Changed, S::Changed, M::Same, A::Pair, "both made the same change"},
    {St::Agreed, B::Changed, S::Changed, M::Different, A::KeepBoth,
     "both changed it: the server's version stays, the book's goes up as a new event, and the conflict is kept"},
    {St::Agreed, B::Changed, S::Deleted, M::Any, A::SendAgainAsNew,
     "changed in the book, deleted on the server: the change is kept"},
    {St::Agreed, B::Changed, S::MovedOn, M::Any, A::Send, "changed in the book: the server's rule is left to it"},
    {St::Agreed, B::Deleted, S::AsAgreed, M::Any, A::DeleteOnServer,
     "deleted in the book, unchanged on the server"},
    {St::Agreed, B::Deleted, S::Touched, M::Any, A::TakeIn,
     "deleted in the book, changed on the server: the change is kept, even of what the book does not show"},
    {St::Agreed, B::Deleted, S::Changed, M::Any, A::TakeIn,
     "deleted in the book, changed on the server: the change is kept"},
    {St::Agreed, B::Deleted, S::Deleted, M::Any, A::Forget, "deleted on both sides"},
};
// clang-format on

bool matches(Match match, bool same) {
    return match == Match::Any || (match == Match::Same) == same;
}

} // namespace

std::span<const SyncDecision> syncDecisions() {
    return decisions;
}

SyncAction decide(StateSide state, BookSide book, ServerSide server, bool same) {
    for (const SyncDecision& row : decisions)
        if (row.state == state && row.book == book && row.server == server && matches(row.match, same))
            return row.action;
    throw std::logic_error("no sync decision for these sides");
}

QDate nextOccurrence(const SyncedValues& values, QDate today) {
    if (values.repeatDays <= 0 || values.due >= today)
        return values.due;
    const qint64 behind = values.due.daysTo(today);
    return values.due.addDays((behind + values.repeatDays - 1) / values.repeatDays * values.repeatDays);
}

bool sameFromToday(const SyncedValues& a, const SyncedValues& b, bool ruleInDays, QDate today) {
    if (a == b)
        return true;
    if (textAsSent(a.text) != textAsSent(b.text))
        return false;
    if (!ruleInDays)
        return true;
    return a.repeatDays == b.repeatDays && nextOccurrence(a, today) == nextOccurrence(b, today);
}

SyncedValues valuesOf(const CalendarEvent& event) {
    return {event.due, event.repeatDays, event.text};
}

EventSides readSides(const std::optional<SyncedValues>& book, const std::optional<SyncItem>& state,
                     const ServerReading& server, QDate today) {
    using Presence = ServerReading::Presence;
    EventSides sides;
    if (server.duplicate) {
        sides.server = ServerSide::Duplicate;
        return sides;
    }
    const CalendarEvent* fetched = server.fetched ? &*server.fetched : nullptr;
    const bool ruleInDays = fetched ? fetched->rule != CalendarEvent::Rule::Other : !state || state->ruleInDays;
    // The server's resource moved from the ETag the state has: fetched, or gone.
    const bool etagMoved = fetched && (!state || server.etag != state->etag);
    bool ownWrite = false;
    if (state) {
        sides.settled = *state;
        SyncItem& settled = sides.settled;
        settled.pending.reset();
        if (state->pending) {
            if (etagMoved && sameFromToday(valuesOf(*fetched), *state->pending, ruleInDays, today)) {
                // The write arrived.
                settled.synced = state->pending;
                ownWrite = true;
            } else if (etagMoved && !state->synced) {
                // A first write that arrived and was changed since: only the book's write makes that resource.
                settled.synced = state->pending;
            } else if (server.presence == Presence::Gone) {
                // Deleted on the server after the write went out: the book's change counts as handed over,
                // whether or not it arrived, and the deletion as the later of the two.
                settled.synced = state->pending;
            }
            // Otherwise it did not arrive, or the server changed it either way: as before the write.
        }
        sides.state = settled.synced ? StateSide::Agreed : StateSide::NotAgreed;
    }

    if (sides.state != StateSide::Agreed) {
        sides.book = book ? BookSide::New : BookSide::Absent;
        sides.server = fetched && server.presence == Presence::Listed ? ServerSide::New : ServerSide::Absent;
        if (book && fetched)
            sides.same = sameFromToday(*book, valuesOf(*fetched), ruleInDays, today);
        return sides;
    }

    const SyncItem& settled = sides.settled;
    if (!book)
        sides.book = BookSide::Deleted;
    else
        sides.book =
            sameFromToday(*book, *settled.synced, settled.ruleInDays, today) ? BookSide::AsAgreed : BookSide::Changed;

    if (server.presence == Presence::Gone) {
        sides.server = ServerSide::Deleted;
    } else if (!etagMoved || ownWrite) {
        sides.server = ServerSide::AsAgreed;
        if (!ownWrite && book && settled.bornOnServer && book->due < today && server.nextFromCopy &&
            *server.nextFromCopy > book->due)
            sides.server = ServerSide::MovedOn;
    } else {
        const bool showsTheSame = ruleInDays == settled.ruleInDays &&
                                  sameFromToday(valuesOf(*fetched), *settled.synced, ruleInDays, today) &&
                                  (!settled.fingerprint || *settled.fingerprint == fetched->fingerprint);
        sides.server = showsTheSame ? ServerSide::Touched : ServerSide::Changed;
    }
    if (book && fetched && sides.book == BookSide::Changed && sides.server == ServerSide::Changed)
        sides.same = sameFromToday(*book, valuesOf(*fetched), ruleInDays, today);
    return sides;
}

} // namespace vant
