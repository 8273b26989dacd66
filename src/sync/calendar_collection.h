#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace vant {

// One calendar object resource as the server lists it: its path on the server (an absolute path
// such as "/alice/vant/x.ics", percent-encoded as the server sent it) and its ETag, quoted,
// exactly as the server sent it.
struct ItemVersion {
    QString href;
    QByteArray etag;
};

// A resource with its body (the whole iCalendar object, as the server sent it).
struct RemoteItem {
    QString href;
    QByteArray etag;
    QByteArray body;
    // Why its bytes could not be read (its calendar data breaks the answer, or is missing), in
    // Italian; body is then empty. Empty for a resource read.
    QString unreadable = {};
};

// What changed in the calendar since a sync token, or all it holds.
struct CollectionChanges {
    // True when the listing is the whole calendar (no token, a token the server no longer takes,
    // or a server without sync-collection): a synced resource missing from it was deleted. False
    // when it lists only the changes since the token.
    bool complete = true;
    // Resources added or changed (all of them when complete), calendar objects only: the
    // collection itself and sub-collections are left out.
    std::vector<ItemVersion> present;
    // Resources deleted since the token (empty when complete).
    QStringList removed;
    // The token to give next time; empty when the server has none.
    QByteArray syncToken;
    // The server refused sync-collection even without a token, as one that does not have it
    // (403, 405, 501…): the listing is the whole calendar, and so will every later one be.
    bool syncCollectionRefused = false;
};

// What a conditional write did.
struct WriteResult {
    enum class Outcome {
        Done,               // written; etag is the new ETag when the server gave one
        PreconditionFailed, // 412: the resource changed (or appeared, or went) meanwhile
        Gone,               // 404 on DELETE: already deleted
        UidTaken,           // 409 (or 412 with no-uid-conflict): another resource has this UID
    };
    Outcome outcome = Outcome::Done;
    QByteArray etag;
};

// One calendar on a server, as the sync needs it. Every call either answers or throws SyncFailure;
// none retries on its own. The calls block until the server answers.
class CalendarCollection {
public:
    virtual ~CalendarCollection() = default;

    // The changes since syncToken (RFC 6578 sync-collection) where the server offers it, else
    // the whole listing by PROPFIND Depth 1. An empty token asks for the whole calendar; a token
    // the server refuses gives the whole listing, complete.
    virtual CollectionChanges changesSince(const QByteArray& syncToken) = 0;
    // The whole listing by PROPFIND Depth 1 alone, for a server known to have no sync-collection.
    virtual CollectionChanges wholeListing() = 0;
    // The resources at hrefs (calendar-multiget, in batches). A resource that is gone is left out;
    // one whose bytes cannot be read is given with why (RemoteItem::unreadable), and the others
    // with their bodies.
    virtual std::vector<RemoteItem> fetch(const QStringList& hrefs) = 0;
    // PUT body at href: with If-Match: etag when etag is not empty (a change), else with
    // If-None-Match: * (a new resource).
    virtual WriteResult put(const QString& href, const QByteArray& body, const QByteArray& etag) = 0;
    // DELETE href with If-Match: etag.
    virtual WriteResult remove(const QString& href, const QByteArray& etag) = 0;
    // The path of a new resource in this calendar for a UID (percent-encoded, ending in ".ics").
    virtual QString hrefFor(const QString& uid) const = 0;
    // Whether a listing's href names a resource of this calendar (CalendarPath): nothing else is
    // taken in, written or deleted.
    virtual bool isMember(const QString& href) const = 0;
};

} // namespace vant
