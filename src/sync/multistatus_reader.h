#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;
class QXmlStreamReader;

namespace vant {

// One DAV:response of a multistatus: the resource's href and what its successful propstats held.
struct DavResponse {
    QString href; // as the server sent it, percent-encoded
    // The response's own status (404 for a member gone), else 200 when a propstat succeeded, else
    // the first propstat's status; 0 when there was none.
    int status = 0;
    QByteArray etag;
    QString contentType;
    QString displayName;
    bool collection = false;
    bool calendar = false;
    bool hasCalendarData = false;
    QByteArray calendarData; // UTF-8
    // Its calendar data held bytes that are no text (not UTF-8, or control characters that XML
    // does not allow), which broke the multistatus: what calendarData holds of it is not the
    // resource.
    bool damagedData = false;
    QString principalHref; // current-user-principal
    QString homeHref;      // calendar-home-set (the first)
    // The local names of the preconditions in its DAV:error, such as "no-uid-conflict".
    QStringList conditions;
};

struct Multistatus {
    std::vector<DavResponse> responses;
    QByteArray syncToken; // the multistatus's own DAV:sync-token (sync-collection)
};

// Reads a WebDAV 207 body (RFC 4918, 4791, 6578) by namespace and local name, in any order and
// with any prefixes; what it does not know it skips.
class MultistatusReader {
public:
    // The multistatus, or nothing when the body is not one (errorString() says why). Of a body
    // that one resource's bytes break (text that is not UTF-8, as a server sends what another
    // client wrote), that resource is marked damagedData and the others are read.
    std::optional<Multistatus> read(const QByteArray& body);
    // The same as it arrives, each response given to `each` once read and none held: a listing of
    // a large calendar is never whole in memory. The multistatus's sync-token (empty when it has
    // none), or nothing when the body is not a multistatus.
    std::optional<QByteArray> readEach(QIODevice& body, const std::function<void(DavResponse&&)>& each);
    // The preconditions a DAV:error body names (local names), empty when it is none.
    static QStringList errorConditions(const QByteArray& body);

    QString errorString() const { return error_; }

private:
    std::optional<QByteArray> parse(QXmlStreamReader& xml, const std::function<void(DavResponse&&)>& each);

    QString error_;
};

} // namespace vant
