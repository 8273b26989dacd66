#pragma once

#include "sync/arriving_body.h"
#include "sync/http_login.h"
#include "sync/server_account.h"
#include "sync/sync_failure.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace vant {

// One HTTP request of the client.
struct DavRequest {
    QByteArray verb;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // A request with a WebDAV XML body (Content-Type and Depth set, as every server needs them).
    static DavRequest xml(const QByteArray& verb, const QUrl& url, int depth, const QByteArray& body);
};

// What the server answered.
struct DavReply {
    int status = 0;
    QByteArray body;
    QByteArray etag; // the ETag header, as sent
    QUrl location;   // the Location header, resolved against the request's URL
    QUrl url;        // the URL that answered (after redirects)
};

// Sends requests one at a time, each in an event loop of its own, and gives back the server's answer
// whatever its status. It throws SyncFailure only for what is no answer: a URL that may not be used
// (NotAllowed), no connection, a timeout or a cut answer (Unreachable), the cancel flag (Cancelled), a
// certificate not trusted (UntrustedCertificate), and a login refused (LoginRefused). The login goes
// only to the authorized origin: Basic up front when the account says so, else once the server
// asks; a challenge is answered as the server asks (Basic, or Digest as RFC 7616 has it, which the
// later requests then answer up front), and only a refusal of that answer is the password's.
class DavTransport {
public:
    explicit DavTransport(const ServerAccount& account);
    ~DavTransport();
    DavTransport(const DavTransport&) = delete;
    DavTransport& operator=(const DavTransport&) = delete;

    // The user's credentials go only to this origin (scheme, host and port).
    void setAuthorizedOrigin(const QUrl& url) { origin_ = url; }
    void setDeadline(QDeadlineTimer deadline) { deadline_ = deadline; }
    // Once an answer has begun, this long without a byte of it fails the request (Unreachable).
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = int(limit.count()); }
    void setCancelFlag(const std::atomic<bool>* cancelled) { cancelled_ = cancelled; }

    // Reads a multistatus body as it arrives; what it throws is thrown by send once the transfer
    // has been checked. It may bound what it reads (ArrivingBody::setWindow): an answer that goes
    // past that is dropped, and send throws UnreadableAnswer.
    using BodyReader = std::function<void(ArrivingBody& body)>;

    // With readBody, a 207 answer's body goes to it as it arrives and is not kept (body is empty);
    // other answers are kept whole, as without. A transfer that fails meanwhile throws as any does,
    // whatever readBody threw.
    DavReply send(const DavRequest& request, const BodyReader& readBody = {});
    // An answer that grows past this many bytes is dropped, and send throws UnreadableAnswer: one
    // kept whole, and one read as it arrives.
    void setHeldLimit(qint64 bytes) { heldLimit_ = bytes; }
    void setStreamedLimit(qint64 bytes) { streamedLimit_ = bytes; }
    // The same, following up to five redirects within the authorized origin. A redirect to another
    // origin (https to http among them) is not followed: it throws Redirected, naming its target,
    // so that the password goes there only once the user gives that address.
    DavReply sendFollowingRedirects(DavRequest request);

    // Throws NotAllowed for a URL that is neither https nor http to this machine (unless allowed).
    void checkAllowed(const QUrl& url) const;
    // How the server asked for the login so far: "digest", "basic", or "" while it has not asked.
    QString loginScheme() const;

private:
    // One request and its answer; a 401 is given back with its challenges, not thrown.
    struct Exchange {
        DavReply reply;
        QByteArray challenges; // the WWW-Authenticate fields, one a line
    };
    Exchange exchange(const DavRequest& request, const QUrl& url, const QByteArray& authorization,
                      const BodyReader& readBody);
    static QByteArray clientNonce();
    static SyncFailure tooLargeAnswer(const QString& why);
    static SyncFailure deadlinePassed();
    // Drops the answer and every connection of the manager, which may still be reading it.
    void dropConnections(std::unique_ptr<QNetworkReply>& reply);
    QNetworkAccessManager& manager();
    bool sameOrigin(const QUrl& url) const;

    ServerAccount account_;
    QUrl origin_;
    QDeadlineTimer deadline_ = QDeadlineTimer(QDeadlineTimer::Forever);
    const std::atomic<bool>* cancelled_ = nullptr;
    std::unique_ptr<QNetworkAccessManager> manager_;
    // The server's Digest challenge, once it gave one.
    std::optional<DigestLogin> digest_;
    // The server asked for Basic: it goes up front from then on.
    bool basicAsked_ = false;
    int stallLimit_ = 60'000;
    qint64 heldLimit_ = qint64(256) << 20;
    qint64 streamedLimit_ = qint64(512) << 20;
};

// The SHA-256 of a certificate's DER bytes, lower-case hex without colons.
QByteArray certificateFingerprint(const QByteArray& der);
// The same with a colon between pairs, as a user reads it.
QString readableFingerprint(const QByteArray& fingerprint);

} // namespace vant
