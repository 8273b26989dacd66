#include "sync/dav_transport.h"

#include "sync/arriving_body.h"
#include "sync/failure_words.h"
#include "sync/sync_failure.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace vant {

namespace {

// A request whose answer has not begun gives up after this long, even without a deadline. Radicale
// makes its whole answer before the first byte of it: the listing of a calendar of 100,000 events
// takes it about ten minutes. Once the answer has begun, the stall limit holds.
constexpr int transferTimeoutMs = 15 * 60'000;
// How often a request under way looks at the cancel flag.
constexpr int cancelPollMs = 20;
constexpr int maxRedirects = 5;
// What is read of a streamed answer past what its reader took, to see how it ends.
constexpr qint64 drainLimit = 1 << 20;

QString durationText(int ms) {
    if (ms % 1000 != 0)
        return QStringLiteral("%1 millisecondi").arg(ms);
    return ms == 1000 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(ms / 1000);
}

QString byteSize(qint64 bytes) {
    return bytes >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20)
                                      : QStringLiteral("%1 KB").arg(std::max<qint64>(1, bytes >> 10));
}

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isNetworkError(QNetworkReply::NetworkError error) {
    // Qt numbers the failures of the connection and of proxies below 200; above are HTTP answers.
    return error != QNetworkReply::NoError && int(error) < 200;
}

QUrl withoutUserInfo(QUrl url) {
    url.setUserInfo(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

DavRequest DavRequest::xml(const QByteArray& verb, const QUrl& url, int depth, const QByteArray& body) {
    return {
        verb, url, {{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", QByteArray::number(depth)}}, body};
}

QByteArray certificateFingerprint(const QByteArray& der) {
    return QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex();
}

QString readableFingerprint(const QByteArray& fingerprint) {
    return QString::fromLatin1(QByteArray::fromHex(fingerprint).toHex(':'));
}

DavTransport::DavTransport(const ServerAccount& account)
    : account_(account)
    , origin_(account.calendarUrl) {
    // Compared as ServerAccount documents it, whatever form it came in.
    account_.trustedCertificate = account_.trustedCertificate.trimmed().replace(':', QByteArray()).toLower();
}

DavTransport::~DavTransport() = default;

void DavTransport::checkAllowed(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty()) {
        if (scheme == QLatin1String("https"))
            return;
        if (scheme == QLatin1String("http") && (account_.allowHttp || isLoopback(url.host())))
            return;
    }
    if (scheme == QLatin1String("http"))
        throw SyncFailure(
            SyncFailure::Reason::NotAllowed,
            QStringLiteral("connessione non cifrata a %1 non permessa (usa https, o --allow-http)").arg(url.host()));
    throw SyncFailure(SyncFailure::Reason::NotAllowed,
                      QStringLiteral("indirizzo del server non valido (serve https:// o http://)"));
}

bool DavTransport::sameOrigin(const QUrl& url) const {
    return url.scheme().compare(origin_.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(origin_.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               origin_.port(origin_.scheme() == QLatin1String("https") ? 443 : 80);
}

QNetworkAccessManager& DavTransport::manager() {
    // A manager lives on one thread: the client may move to another between syncs.
    if (!manager_ || manager_->thread() != QThread::currentThread()) {
        manager_.reset();
        manager_ = std::make_unique<QNetworkAccessManager>();
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *manager_;
}

SyncFailure DavTransport::deadlinePassed() {
    return SyncFailure(SyncFailure::Reason::Unreachable,
                       QStringLiteral("server non raggiungibile (tempo massimo della sincronizzazione scaduto)"));
}

SyncFailure DavTransport::tooLargeAnswer(const QString& why) {
    return SyncFailure(
        SyncFailure::Reason::UnreadableAnswer,
        QStringLiteral("risposta del server troppo grande (%1): la sincronizzazione si è fermata prima di usarla")
            .arg(why));
}

void DavTransport::dropConnections(std::unique_ptr<QNetworkReply>& reply) {
    // Qt goes on reading an aborted answer's connection into memory until the connection closes.
    reply->abort();
    reply.reset();
    manager_.reset();
}

DavReply DavTransport::send(const DavRequest& davRequest, const BodyReader& readBody) {
    const QUrl url = withoutUserInfo(davRequest.url);
    checkAllowed(url);
    const bool ours = !account_.user.isEmpty() && sameOrigin(url);
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    const QString refused = QStringLiteral("il server ha rifiutato utente o password");
    // A challenge of this request answered: its refusal is the password's.
    bool answered = false;
    for (int attempt = 0;; ++attempt) {
        QByteArray authorization;
        if (ours && digest_)
            authorization =
                digest_->authorization(account_.user, account_.password, davRequest.verb, target, davRequest.body);
        else if (ours && (account_.loginUpFront || basicAsked_))
            authorization = "Basic " + (account_.user + QLatin1Char(':') + account_.password).toUtf8().toBase64();
        Exchange exchange = this->exchange(davRequest, url, authorization, readBody);
        if (exchange.reply.status != 401)
            return std::move(exchange.reply);
        if (!ours)
            throw SyncFailure(SyncFailure::Reason::LoginRefused,
                              QStringLiteral("il server chiede utente e password a %1, un indirizzo a cui non vanno")
                                  .arg(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString()));
        const std::vector<LoginChallenge> challenges = readLoginChallenges(exchange.challenges);
        const auto offers = [&](const char* scheme) {
            return std::any_of(challenges.cbegin(), challenges.cend(),
                               [&](const LoginChallenge& challenge) { return challenge.scheme == scheme; });
        };
        const bool stale = std::any_of(challenges.cbegin(), challenges.cend(), [](const LoginChallenge& challenge) {
            return challenge.scheme == "digest" && challenge.parameters.value("stale").toLower() == "true";
        });
        // Once to this request's own challenge, and once more for a nonce the server let go stale.
        if (std::optional<DigestLogin> digest = DigestLogin::answeringBest(challenges, clientNonce())) {
            if (attempt >= 2 || (answered && !stale))
                throw SyncFailure(SyncFailure::Reason::LoginRefused, refused);
            digest_ = std::move(digest);
            answered = true;
            continue;
        }
        if (offers("basic")) {
            if (authorization.startsWith("Basic ") || attempt >= 2)
                throw SyncFailure(SyncFailure::Reason::LoginRefused, refused);
            digest_.reset();
            basicAsked_ = true;
            answered = true;
            continue;
        }
        if (challenges.empty())
            throw SyncFailure(SyncFailure::Reason::LoginRefused,
                              authorization.isEmpty()
                                  ? QStringLiteral("il server chiede un accesso senza dire di che tipo (HTTP 401)")
                                  : refused);
        QStringList schemes;
        for (const LoginChallenge& challenge : challenges)
            schemes << QString::fromLatin1(challenge.scheme);
        schemes.removeDuplicates();
        throw SyncFailure(SyncFailure::Reason::LoginRefused,
                          QStringLiteral("il server chiede un accesso di tipo %1, che Vant non sa dare (sa Basic e "
                                         "Digest)")
                              .arg(schemes.join(QStringLiteral(", "))));
    }
}

QByteArray DavTransport::clientNonce() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toHex();
}

DavTransport::Exchange DavTransport::exchange(const DavRequest& davRequest, const QUrl& url,
                                              const QByteArray& authorization, const BodyReader& readBody) {
    if (cancelled_ && cancelled_->load())
        throw SyncFailure(SyncFailure::Reason::Cancelled, QStringLiteral("sincronizzazione interrotta"));
    if (deadline_.hasExpired())
        throw deadlinePassed();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(transferTimeoutMs);
    // Uncompressed, so that an answer cut short shows against its Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : davRequest.headers)
        request.setRawHeader(name, value);
    // Given by the caller, so that the password never waits in a URL or a cache for a challenge.
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);

    QNetworkAccessManager& nam = manager();
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, davRequest.verb, davRequest.body));
    QNetworkReply* const current = reply.get();

    bool challenged = false;
    bool cancelled = false;
    bool timedOut = false;
    std::optional<QByteArray> untrusted;
    QEventLoop loop;
    QObject::connect(current, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Never answered by Qt: send() answers the challenge itself, as the server asks.
    QObject::connect(&nam, &QNetworkAccessManager::authenticationRequired, &loop,
                     [&](QNetworkReply* asking, QAuthenticator*) {
                         if (asking == current)
                             challenged = true;
                     });
    QObject::connect(current, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        QSslCertificate certificate = current->sslConfiguration().peerCertificate();
        if (certificate.isNull() && !errors.isEmpty())
            certificate = errors.first().certificate();
        const QByteArray fingerprint = certificateFingerprint(certificate.toDer());
        if (!certificate.isNull() && !account_.trustedCertificate.isEmpty() &&
            fingerprint == account_.trustedCertificate)
            current->ignoreSslErrors(errors);
        else
            untrusted = certificate.isNull() ? QByteArray() : fingerprint;
    });
    QTimer poll;
    poll.setInterval(cancelPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled_ && cancelled_->load() && !current->isFinished()) {
            cancelled = true;
            current->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        if (!current->isFinished()) {
            timedOut = true;
            current->abort();
        }
    });
    // Once the answer has begun, a wait for its next byte is bounded: a body that stops half-way
    // fails its request.
    bool stalled = false;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stallLimit_);
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        if (!current->isFinished()) {
            stalled = true;
            current->abort();
        }
    });
    QObject::connect(current, &QNetworkReply::metaDataChanged, &loop, [&] { stall.start(); });
    QObject::connect(current, &QNetworkReply::downloadProgress, &loop, [&] {
        if (!current->isFinished())
            stall.start();
    });
    QObject::connect(current, &QNetworkReply::finished, &loop, [&] { stall.stop(); });
    // A reader takes a multistatus as it arrives: the wait ends with the answer's headers.
    const auto streamed = [&] {
        return readBody && current->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 207 &&
               current->error() == QNetworkReply::NoError;
    };
    // What is kept whole is taken as it comes, and bounded, and so is what Qt takes in of a streamed
    // answer (it reads on as fast as the server sends, whatever the reader takes): an answer
    // without end would take all memory.
    QByteArray held;
    std::optional<qint64> tooLarge;
    const auto overLimit = [&](qint64 received) {
        const qint64 limit = streamed() ? streamedLimit_ : heldLimit_;
        if (received <= limit || tooLarge || current->isFinished())
            return;
        tooLarge = limit;
        held.clear();
        current->abort();
    };
    QObject::connect(current, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64) { overLimit(received); });
    QObject::connect(current, &QNetworkReply::readyRead, &loop, [&] {
        if (streamed() || tooLarge)
            return;
        held += current->readAll();
        overLimit(held.size());
    });
    if (readBody)
        QObject::connect(current, &QNetworkReply::metaDataChanged, &loop, [&] {
            if (streamed())
                loop.quit();
        });
    if (cancelled_)
        poll.start();
    if (!deadline_.isForever()) {
        // A coarse timer may fire a little early, and the deadline must have passed when it does.
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.start(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::nanoseconds(std::max<qint64>(0, deadline_.remainingTimeNSecs()))));
    }
    if (!current->isFinished() && !streamed())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    std::exception_ptr readFailure;
    qint64 bodyLength = -1;
    if (streamed()) {
        QObject::connect(current, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
        ArrivingBody body(
            *current,
            [&] {
                if (current->isFinished())
                    return false;
                loop.exec(QEventLoop::ExcludeUserInputEvents);
                return true;
            },
            [&] {
                loop.processEvents(QEventLoop::ExcludeUserInputEvents);
                return !tooLarge && !cancelled && !timedOut && !stalled;
            });
        try {
            readBody(body);
        } catch (...) {
            readFailure = std::current_exception();
        }
        if (body.exceeded() && !tooLarge) {
            // A part of it larger than the reader takes: the rest is not waited for.
            const qint64 window = body.window();
            dropConnections(reply);
            throw tooLargeAnswer(QStringLiteral("una sua parte oltre %1").arg(byteSize(window)));
        }
        // What the reader left is read too, so that the answer's end is known; but not without end.
        body.mark();
        body.setWindow(drainLimit);
        char rest[4096];
        while (body.read(rest, sizeof rest) > 0) {
        }
        bodyLength = body.delivered();
        if (body.exceeded() && !tooLarge) {
            dropConnections(reply);
            if (readFailure)
                std::rethrow_exception(readFailure);
            throw tooLargeAnswer(QStringLiteral("continua dopo la sua fine"));
        }
    }
    if (tooLarge) {
        dropConnections(reply);
        throw tooLargeAnswer(QStringLiteral("oltre %1").arg(byteSize(*tooLarge)));
    }

    if (cancelled)
        throw SyncFailure(SyncFailure::Reason::Cancelled, QStringLiteral("sincronizzazione interrotta"));
    if (timedOut)
        throw deadlinePassed();
    if (stalled)
        throw SyncFailure(
            SyncFailure::Reason::Unreachable,
            QStringLiteral("server non raggiungibile (nessun dato da %1)").arg(durationText(stallLimit_)));
    if (untrusted) {
        if (untrusted->isEmpty())
            throw SyncFailure(SyncFailure::Reason::UntrustedCertificate,
                              QStringLiteral("il server non ha presentato un certificato valido"));
        const QString readable = readableFingerprint(*untrusted);
        // Another certificate than the one trusted: not a first meeting, and not to be waved through.
        if (!account_.trustedCertificate.isEmpty())
            throw SyncFailure(SyncFailure::Reason::UntrustedCertificate,
                              QStringLiteral("il certificato del server è cambiato: era quello fidato con SHA-256 %1, "
                                             "ora è SHA-256 %2. Può voler dire che qualcuno si è messo in mezzo tra "
                                             "questo computer e il server: chiedere a chi gestisce il server se l'ha "
                                             "cambiato, e solo allora accettare il nuovo con --trust-certificate %2")
                                  .arg(readableFingerprint(account_.trustedCertificate), readable));
        throw SyncFailure(SyncFailure::Reason::UntrustedCertificate,
                          QStringLiteral("certificato del server non attendibile (SHA-256 %1); se è davvero quello "
                                         "del tuo server, accettalo con --trust-certificate %1")
                              .arg(readable));
    }
    const int status = current->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (challenged || status == 401) {
        Exchange refusal;
        refusal.reply.status = 401;
        for (const auto& [name, value] : current->rawHeaderPairs())
            if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0)
                refusal.challenges += value + '\n';
        return refusal;
    }
    if (isNetworkError(current->error()) || status == 0) {
        throw SyncFailure(SyncFailure::Reason::Unreachable,
                          QStringLiteral("server non raggiungibile (%1)").arg(networkErrorWords(current->error())));
    }
    DavReply answer;
    answer.status = status;
    if (bodyLength < 0) {
        answer.body = held + current->readAll();
        bodyLength = answer.body.size();
    }
    // An HTTP/1.0 server's closed connection ends an answer for Qt even when it is short of its length.
    const QByteArray length = current->rawHeader("Content-Length");
    const QByteArray encoding = current->rawHeader("Content-Encoding").trimmed().toLower();
    if (!length.isEmpty() && (encoding.isEmpty() || encoding == "identity") &&
        bodyLength < length.trimmed().toLongLong())
        throw SyncFailure(SyncFailure::Reason::Unreachable,
                          QStringLiteral("server non raggiungibile (risposta interrotta)"));
    // A failed transfer is said as such, not as the unreadable body it left.
    if (readFailure)
        std::rethrow_exception(readFailure);
    answer.etag = current->rawHeader("ETag");
    answer.url = url;
    const QByteArray location = current->rawHeader("Location");
    if (!location.isEmpty())
        answer.location = url.resolved(QUrl::fromEncoded(location));
    return {std::move(answer), {}};
}

QString DavTransport::loginScheme() const {
    if (digest_)
        return QStringLiteral("digest");
    return basicAsked_ || account_.loginUpFront ? QStringLiteral("basic") : QString();
}

DavReply DavTransport::sendFollowingRedirects(DavRequest request) {
    const QUrl asked = request.url;
    for (int redirects = 0;; ++redirects) {
        DavReply reply;
        try {
            reply = send(request);
        } catch (const SyncFailure& failure) {
            if (failure.reason() != SyncFailure::Reason::LoginRefused || redirects == 0)
                throw;
            throw SyncFailure(failure.reason(), QStringLiteral("%1 (a %2, dove il server rimanda da %3)")
                                                    .arg(failure.description(), withoutUserInfo(request.url).toString(),
                                                         withoutUserInfo(asked).toString()));
        }
        const bool redirect = reply.status == 301 || reply.status == 302 || reply.status == 303 ||
                              reply.status == 307 || reply.status == 308;
        if (!redirect || !reply.location.isValid() || redirects == maxRedirects)
            return reply;
        if (!sameOrigin(reply.location)) {
            const QString target = withoutUserInfo(reply.location).toString();
            if (request.url.scheme() == QLatin1String("https") && reply.location.scheme() != QLatin1String("https"))
                throw SyncFailure(
                    SyncFailure::Reason::Redirected,
                    QStringLiteral("il server rimanda da https a una connessione non cifrata (%1)").arg(target));
            throw SyncFailure(SyncFailure::Reason::Redirected,
                              QStringLiteral("il server rimanda a %1, un altro indirizzo: se è quello giusto, "
                                             "ripetere vant-db sync setup con %1")
                                  .arg(target));
        }
        request.url = reply.location;
    }
}

} // namespace vant
