#pragma once

#include "sync/calendar_collection.h"
#include "sync/server_account.h"

#include <QDeadlineTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vant {

// A calendar on a CalDAV server (RFC 4791, 6578) over Qt Network: WebDAV XML read and written with
// Qt's XML streams, every write conditional. Requests run one at a time, each in an event loop of
// its own, so the client works on any thread that has no other loop running. HTTPS is checked
// against the system's certificates plus account.trustedCertificate; plain HTTP is refused to any
// host but a loopback address unless account.allowHttp. The password goes only into the
// Authorization header, never into a message. A write to an href that is no member of the
// calendar is refused (NotAllowed) before it leaves.
class CalDavClient final : public CalendarCollection {
public:
    // The most the client reads of one answer, so that a server that answers without end (or with
    // more than any calendar holds) takes bounded memory: past them the call throws UnreadableAnswer
    // before anything of the answer is used.
    struct AnswerLimits {
        qint64 heldBytes = qint64(256) << 20;     // an answer read whole: a multiget of 100 events
        qint64 streamedBytes = qint64(512) << 20; // a listing, read as it arrives
        qint64 responseBytes = qint64(1) << 20;   // one response of a listing
        qsizetype listed = 2'000'000;             // the resources of one listing
    };

    explicit CalDavClient(ServerAccount account);
    ~CalDavClient() override;

    void setLimits(const AnswerLimits& limits);

    // Every request ends by this time at the latest (a SyncFailure Unreachable); none by default.
    void setDeadline(QDeadlineTimer deadline);
    // Once an answer has begun, this long without a byte of it fails its request (Unreachable); a
    // minute by default.
    void setStallLimit(std::chrono::milliseconds limit);
    // When set and true, the request under way is aborted and SyncFailure Cancelled thrown. It may
    // be set from another thread.
    void setCancelFlag(const std::atomic<bool>* cancelled);

    CollectionChanges changesSince(const QByteArray& syncToken) override;
    CollectionChanges wholeListing() override;
    std::vector<RemoteItem> fetch(const QStringList& hrefs) override;
    WriteResult put(const QString& href, const QByteArray& body, const QByteArray& etag) override;
    WriteResult remove(const QString& href, const QByteArray& etag) override;
    QString hrefFor(const QString& uid) const override;
    bool isMember(const QString& href) const override;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

// Where set-up found the calendar.
struct FoundCalendar {
    QUrl url;            // the calendar collection, ending in "/"
    QString displayName; // its name on the server
    bool created = false;
    // How the server asked for the login: "basic", "digest", or "" when it did not.
    QString loginScheme = {};
};

// Finds the calendar of a user on a server, checking the password on the way (SyncFailure
// LoginRefused when it is refused). url is a server (found through /.well-known/caldav and
// redirects, then current-user-principal and calendar-home-set) or a calendar's own URL. With a
// name, the calendar of that display name in the home; without, the one named "Vant", made by
// MKCALENDAR only when there is none. account.calendarUrl is ignored; the rest is used as the
// client does.
FoundCalendar findCalendar(const QUrl& url, const ServerAccount& account, const std::optional<QString>& name);

// A certificate's SHA-256 as the user gives it to --trust-certificate: 64 hex digits, in any case,
// with or without a colon between pairs. Lower-case hex without colons, as ServerAccount keeps it;
// empty when the text is no such fingerprint.
QByteArray readCertificateFingerprint(const QString& text);

} // namespace vant
