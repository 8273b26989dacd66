#include "sync/caldav_client.h"

#include "sync/arriving_body.h"
#include "sync/calendar_path.h"
#include "sync/dav_request_body.h"
#include "sync/dav_transport.h"
#include "sync/multistatus_reader.h"
#include "sync/sync_failure.h"

#include <QRegularExpression>

namespace vant {

namespace {

constexpr qsizetype multigetBatch = 100;
const QString vantCalendarName = QStringLiteral("Vant");

// The path of an href, which a server may also send as a whole URL.
QString pathOf(const QString& href) {
    const qsizetype scheme = href.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return href;
    const qsizetype path = href.indexOf(QLatin1Char('/'), scheme + 3);
    return path < 0 ? QStringLiteral("/") : href.mid(path);
}

// Paths compare decoded and without a trailing slash: servers encode them each their own way.
QString comparablePath(const QString& href) {
    QString path = QUrl::fromPercentEncoding(pathOf(href).toUtf8());
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QUrl withSlash(QUrl url) {
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path(QUrl::FullyEncoded) + QLatin1Char('/'), QUrl::TolerantMode);
    return url;
}

// The URL of an href on the server of base, its encoding kept.
QUrl urlOf(const QUrl& base, const QString& href) {
    const QString path = pathOf(href);
    if (!path.startsWith(QLatin1Char('/')))
        return base.resolved(QUrl(path));
    QUrl url = base;
    url.setPath(path, QUrl::TolerantMode);
    url.setQuery(QString());
    return url;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

[[noreturn]] void failFor(const DavReply& reply) {
    // The calendar moved, or a proxy sends it elsewhere: only set-up may take another address.
    if (isRedirect(reply.status))
        throw SyncFailure(
            SyncFailure::Reason::Redirected,
            reply.location.isValid()
                ? QStringLiteral("il server rimanda a %1 (HTTP %2): se il calendario si è spostato, "
                                 "ripetere vant-db sync setup con il nuovo indirizzo")
                      .arg(reply.location.adjusted(QUrl::RemoveUserInfo).toString())
                      .arg(reply.status)
                : QStringLiteral("il server rimanda altrove (HTTP %1) senza dire dove").arg(reply.status));
    if (reply.status == 401 || reply.status == 403)
        throw SyncFailure(SyncFailure::Reason::LoginRefused,
                          reply.status == 401 ? QStringLiteral("il server ha rifiutato utente o password")
                                              : QStringLiteral("il server ha rifiutato l'accesso (HTTP 403)"));
    throw SyncFailure(SyncFailure::Reason::ServerError,
                      QStringLiteral("errore del server (HTTP %1)").arg(reply.status));
}

[[noreturn]] void unreadable(const QString& why) {
    throw SyncFailure(SyncFailure::Reason::UnreadableAnswer,
                      QStringLiteral("risposta del server illeggibile (%1)").arg(why));
}

Multistatus multistatusOf(const DavReply& reply) {
    if (reply.status != 207)
        failFor(reply);
    MultistatusReader reader;
    std::optional<Multistatus> multistatus = reader.read(reply.body);
    if (!multistatus)
        unreadable(reader.errorString());
    return std::move(*multistatus);
}

// A resource of a listing, which may name a whole calendar: held without the room its parse left.
ItemVersion listed(DavResponse&& response) {
    ItemVersion version{std::move(response.href), std::move(response.etag)};
    version.href.squeeze();
    version.etag.squeeze();
    return version;
}

struct StreamedMultistatus {
    DavReply reply; // its body left empty when it was a multistatus
    QByteArray syncToken;
};

// A multistatus read as it arrives, each response given to `each` and none held.
StreamedMultistatus streamMultistatus(DavTransport& transport, const DavRequest& request,
                                      const CalDavClient::AnswerLimits& limits,
                                      const std::function<void(DavResponse&&)>& each) {
    StreamedMultistatus result;
    result.reply = transport.send(request, [&](ArrivingBody& body) {
        body.setWindow(limits.responseBytes);
        qsizetype count = 0;
        MultistatusReader reader;
        std::optional<QByteArray> token = reader.readEach(body, [&](DavResponse&& response) {
            body.mark();
            if (++count > limits.listed)
                throw SyncFailure(SyncFailure::Reason::UnreadableAnswer,
                                  QStringLiteral("risposta del server troppo grande (più di %1 risorse): la "
                                                 "sincronizzazione si è fermata prima di usarla")
                                      .arg(limits.listed));
            each(std::move(response));
        });
        if (!token)
            unreadable(reader.errorString());
        result.syncToken = std::move(*token);
    });
    return result;
}

bool succeeded(const DavResponse& response) {
    return response.status >= 200 && response.status <= 299;
}

bool isGone(const DavResponse& response) {
    return response.status == 404 || response.status == 410;
}

// Servers label calendar objects differently; one that says nothing, or whose name ends in .ics, counts.
bool isCalendarObject(const DavResponse& response) {
    if (response.collection || response.href.endsWith(QLatin1Char('/')))
        return false;
    return response.contentType.isEmpty() ||
           response.contentType.startsWith(QLatin1String("text/calendar"), Qt::CaseInsensitive) ||
           pathOf(response.href).endsWith(QLatin1String(".ics"), Qt::CaseInsensitive);
}

bool namesUidConflict(const QStringList& conditions) {
    return conditions.contains(QLatin1String("no-uid-conflict"));
}

} // namespace

struct CalDavClient::Private {
    explicit Private(ServerAccount account)
        : calendar(withSlash(account.calendarUrl))
        , collectionPath(comparablePath(calendar.path(QUrl::FullyEncoded)))
        , members(calendar)
        , transport(account) {
        transport.setAuthorizedOrigin(calendar);
    }

    bool isCollection(const DavResponse& response) const { return comparablePath(response.href) == collectionPath; }

    // The changes, or nothing with the status of the refusal.
    std::optional<CollectionChanges> syncCollection(const QByteArray& token, int& refusal);
    CollectionChanges listing();
    void fetchBatch(const QStringList& batch, std::vector<RemoteItem>& items);

    // Throws NotAllowed for an href outside the calendar: no write leaves it.
    void requireMember(const QString& href) const {
        if (!members.contains(href))
            throw SyncFailure(
                SyncFailure::Reason::NotAllowed,
                QStringLiteral("il percorso %1 è fuori dal calendario: nessuna modifica inviata").arg(href));
    }

    QUrl calendar;
    QString collectionPath;
    CalendarPath members;
    DavTransport transport;
    CalDavClient::AnswerLimits limits;
};

std::optional<CollectionChanges> CalDavClient::Private::syncCollection(const QByteArray& token, int& refusal) {
    CollectionChanges changes;
    changes.complete = token.isEmpty();
    const StreamedMultistatus answer =
        streamMultistatus(transport, DavRequest::xml("REPORT", calendar, 0, DavRequestBody::syncCollection(token)),
                          limits, [&](DavResponse&& response) {
                              if (isCollection(response))
                                  return;
                              if (isGone(response)) {
                                  if (!changes.complete)
                                      changes.removed << response.href;
                              } else if (succeeded(response) && isCalendarObject(response)) {
                                  if (response.etag.isEmpty())
                                      unreadable(QStringLiteral("un evento senza ETag"));
                                  changes.present.push_back(listed(std::move(response)));
                              }
                          });
    if (isRedirect(answer.reply.status))
        failFor(answer.reply);
    // A refused token (Radicale: 403 valid-sync-token, Xandikos: 500) or a server without the report.
    if (answer.reply.status != 207) {
        refusal = answer.reply.status;
        return std::nullopt;
    }
    changes.syncToken = answer.syncToken;
    return changes;
}

CollectionChanges CalDavClient::Private::listing() {
    CollectionChanges changes;
    const StreamedMultistatus answer =
        streamMultistatus(transport, DavRequest::xml("PROPFIND", calendar, 1, DavRequestBody::membersPropfind()),
                          limits, [&](DavResponse&& response) {
                              if (isCollection(response) || !succeeded(response) || !isCalendarObject(response))
                                  return;
                              if (response.etag.isEmpty())
                                  unreadable(QStringLiteral("un evento senza ETag"));
                              changes.present.push_back(listed(std::move(response)));
                          });
    if (answer.reply.status != 207)
        failFor(answer.reply);
    return changes;
}

CalDavClient::CalDavClient(ServerAccount account)
    : d_(std::make_unique<Private>(std::move(account))) {}

CalDavClient::~CalDavClient() = default;

void CalDavClient::setLimits(const AnswerLimits& limits) {
    d_->limits = limits;
    d_->transport.setHeldLimit(limits.heldBytes);
    d_->transport.setStreamedLimit(limits.streamedBytes);
}

void CalDavClient::setStallLimit(std::chrono::milliseconds limit) {
    d_->transport.setStallLimit(limit);
}

void CalDavClient::setDeadline(QDeadlineTimer deadline) {
    d_->transport.setDeadline(deadline);
}

void CalDavClient::setCancelFlag(const std::atomic<bool>* cancelled) {
    d_->transport.setCancelFlag(cancelled);
}

CollectionChanges CalDavClient::changesSince(const QByteArray& syncToken) {
    int refusal = 0;
    if (std::optional<CollectionChanges> changes = d_->syncCollection(syncToken, refusal))
        return std::move(*changes);
    if (!syncToken.isEmpty()) {
        if (std::optional<CollectionChanges> all = d_->syncCollection(QByteArray(), refusal))
            return std::move(*all);
    }
    CollectionChanges all = d_->listing();
    // Refused without a token as a report it does not have; a 5xx may pass, and is not remembered.
    all.syncCollectionRefused = refusal == 400 || refusal == 403 || refusal == 405 || refusal == 415 || refusal == 501;
    return all;
}

CollectionChanges CalDavClient::wholeListing() {
    return d_->listing();
}

void CalDavClient::Private::fetchBatch(const QStringList& batch, std::vector<RemoteItem>& items) {
    const Multistatus multistatus =
        multistatusOf(transport.send(DavRequest::xml("REPORT", calendar, 1, DavRequestBody::calendarMultiget(batch))));
    for (const DavResponse& response : multistatus.responses) {
        if (isCollection(response) || isGone(response))
            continue;
        if (!succeeded(response))
            throw SyncFailure(SyncFailure::Reason::ServerError,
                              QStringLiteral("errore del server (HTTP %1)").arg(response.status));
        // One resource that does not read holds back no other.
        if (response.damagedData)
            items.push_back({response.href, response.etag, {}, QStringLiteral("testo che non è UTF-8")});
        else if (!response.hasCalendarData || response.calendarData.trimmed().isEmpty())
            items.push_back({response.href, response.etag, {}, QStringLiteral("un evento senza dati")});
        else if (response.etag.isEmpty())
            items.push_back({response.href, {}, {}, QStringLiteral("un evento senza ETag")});
        else
            items.push_back({response.href, response.etag, response.calendarData});
    }
}

std::vector<RemoteItem> CalDavClient::fetch(const QStringList& asked) {
    // Nothing outside the calendar is read: it is no resource of it.
    QStringList hrefs;
    for (const QString& href : asked)
        if (d_->members.contains(href))
            hrefs << href;
    std::vector<RemoteItem> items;
    for (qsizetype from = 0; from < hrefs.size(); from += multigetBatch)
        d_->fetchBatch(hrefs.mid(from, multigetBatch), items);
    return items;
}

WriteResult CalDavClient::put(const QString& href, const QByteArray& body, const QByteArray& etag) {
    d_->requireMember(href);
    DavRequest request{"PUT", urlOf(d_->calendar, href), {{"Content-Type", "text/calendar; charset=utf-8"}}, body};
    if (etag.isEmpty())
        request.headers.append({QByteArray("If-None-Match"), QByteArray("*")});
    else
        request.headers.append({"If-Match", etag});
    const DavReply reply = d_->transport.send(request);
    switch (reply.status) {
    case 200:
    case 201:
    case 204:
        return {WriteResult::Outcome::Done, reply.etag};
    case 409:
        return {WriteResult::Outcome::UidTaken, {}};
    case 412:
        if (namesUidConflict(MultistatusReader::errorConditions(reply.body)))
            return {WriteResult::Outcome::UidTaken, {}};
        return {WriteResult::Outcome::PreconditionFailed, {}};
    case 207: {
        // Xandikos refuses a PUT with a multistatus.
        const Multistatus multistatus = multistatusOf(reply);
        int status = 0;
        for (const DavResponse& response : multistatus.responses) {
            if (namesUidConflict(response.conditions))
                return {WriteResult::Outcome::UidTaken, {}};
            if (status == 0)
                status = response.status;
        }
        throw SyncFailure(SyncFailure::Reason::ServerError, QStringLiteral("errore del server (HTTP %1)").arg(status));
    }
    default:
        failFor(reply);
    }
}

WriteResult CalDavClient::remove(const QString& href, const QByteArray& etag) {
    d_->requireMember(href);
    DavRequest request{"DELETE", urlOf(d_->calendar, href), {}, {}};
    if (!etag.isEmpty())
        request.headers.append({"If-Match", etag});
    const DavReply reply = d_->transport.send(request);
    switch (reply.status) {
    case 200:
    case 204:
        return {WriteResult::Outcome::Done, {}};
    case 404:
    case 410:
        return {WriteResult::Outcome::Gone, {}};
    case 412:
        return {WriteResult::Outcome::PreconditionFailed, {}};
    default:
        failFor(reply);
    }
}

bool CalDavClient::isMember(const QString& href) const {
    return d_->members.contains(href);
}

QString CalDavClient::hrefFor(const QString& uid) const {
    return d_->calendar.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(uid)) +
           QStringLiteral(".ics");
}

namespace {

// The calendar set-up looks for, through the chain of URLs from the server's address.
class CalendarFinder {
public:
    CalendarFinder(const QUrl& url, const ServerAccount& account)
        : start_(url)
        , transport_(account) {
        start_.setUserInfo(QString());
        if (start_.path().isEmpty())
            start_.setPath(QStringLiteral("/"));
        transport_.setAuthorizedOrigin(start_);
    }

    FoundCalendar find(const std::optional<QString>& name) {
        FoundCalendar found = findHere(name);
        found.loginScheme = transport_.loginScheme();
        return found;
    }

private:
    FoundCalendar findHere(const std::optional<QString>& name);
    struct Answer {
        QUrl url;
        DavResponse response;
    };

    std::optional<Answer> describe(const QUrl& url, bool required);
    std::vector<FoundCalendar> calendarsIn(const QUrl& home);
    FoundCalendar make(const QUrl& home);

    QUrl start_;
    DavTransport transport_;
};

std::optional<CalendarFinder::Answer> CalendarFinder::describe(const QUrl& url, bool required) {
    const DavReply reply =
        transport_.sendFollowingRedirects(DavRequest::xml("PROPFIND", url, 0, DavRequestBody::discoveryPropfind()));
    if (reply.status != 207 && !required)
        return std::nullopt;
    // A mistyped calendar's URL, said as such rather than as the server's error.
    if (reply.status == 404 || reply.status == 410)
        throw SyncFailure(
            SyncFailure::Reason::ServerError,
            QStringLiteral("calendario non trovato: il server non conosce il percorso %1").arg(reply.url.path()));
    const Multistatus multistatus = multistatusOf(reply);
    const QString path = comparablePath(reply.url.path(QUrl::FullyEncoded));
    for (const DavResponse& response : multistatus.responses) {
        if (comparablePath(response.href) == path)
            return Answer{reply.url, response};
    }
    if (multistatus.responses.empty())
        unreadable(QStringLiteral("una risposta vuota"));
    return Answer{reply.url, multistatus.responses.front()};
}

std::vector<FoundCalendar> CalendarFinder::calendarsIn(const QUrl& home) {
    const Multistatus multistatus =
        multistatusOf(transport_.send(DavRequest::xml("PROPFIND", home, 1, DavRequestBody::calendarsPropfind())));
    const QString homePath = comparablePath(home.path(QUrl::FullyEncoded));
    std::vector<FoundCalendar> calendars;
    for (const DavResponse& response : multistatus.responses) {
        if (!succeeded(response) || !response.calendar || comparablePath(response.href) == homePath)
            continue;
        const QUrl url = withSlash(urlOf(home, response.href));
        QString displayName = response.displayName;
        if (displayName.isEmpty())
            displayName = comparablePath(response.href).section(QLatin1Char('/'), -1);
        calendars.push_back({url, displayName, false});
    }
    return calendars;
}

FoundCalendar CalendarFinder::make(const QUrl& home) {
    for (int attempt = 1; attempt <= 9; ++attempt) {
        const QString segment = attempt == 1 ? QStringLiteral("vant/") : QStringLiteral("vant-%1/").arg(attempt);
        const QUrl url = withSlash(home).resolved(QUrl(segment));
        DavRequest request = DavRequest::xml("MKCALENDAR", url, 0, DavRequestBody::mkcalendar(vantCalendarName));
        request.headers.removeIf([](const auto& header) { return header.first == "Depth"; });
        const DavReply reply = transport_.send(request);
        if (reply.status == 201 || reply.status == 200)
            return {url, vantCalendarName, true};
        // Something else already has the name (Xandikos answers that with a multistatus).
        if (reply.status != 405 && reply.status != 409 && reply.status != 207)
            failFor(reply);
    }
    throw SyncFailure(SyncFailure::Reason::ServerError, QStringLiteral("impossibile creare il calendario Vant"));
}

FoundCalendar CalendarFinder::findHere(const std::optional<QString>& name) {
    std::optional<Answer> context;
    if (start_.path() == QLatin1String("/")) {
        QUrl wellKnown = start_;
        wellKnown.setPath(QStringLiteral("/.well-known/caldav"));
        context = describe(wellKnown, false);
    }
    if (!context)
        context = describe(start_, true);
    if (context->response.calendar)
        return {withSlash(context->url), context->response.displayName, false};

    QUrl home;
    if (!context->response.homeHref.isEmpty())
        home = urlOf(context->url, context->response.homeHref);
    else if (!context->response.principalHref.isEmpty()) {
        const std::optional<Answer> principal = describe(urlOf(context->url, context->response.principalHref), true);
        if (!principal->response.homeHref.isEmpty())
            home = urlOf(principal->url, principal->response.homeHref);
        else
            home = principal->url;
    } else
        home = context->url;
    home = withSlash(home);

    const std::vector<FoundCalendar> calendars = calendarsIn(home);
    const QString wanted = name.value_or(vantCalendarName);
    for (Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const FoundCalendar& calendar : calendars) {
            if (calendar.displayName.compare(wanted, sensitivity) == 0)
                return calendar;
        }
    }
    if (!name)
        return make(home);
    QStringList names;
    for (const FoundCalendar& calendar : calendars)
        names << QStringLiteral("«%1»").arg(calendar.displayName);
    throw SyncFailure(SyncFailure::Reason::ServerError,
                      names.isEmpty()
                          ? QStringLiteral("nessun calendario «%1» sul server, che non ne ha nessuno").arg(wanted)
                          : QStringLiteral("nessun calendario «%1» sul server; ci sono: %2")
                                .arg(wanted, names.join(QStringLiteral(", "))));
}

} // namespace

FoundCalendar findCalendar(const QUrl& url, const ServerAccount& account, const std::optional<QString>& name) {
    return CalendarFinder(url, account).find(name);
}

QByteArray readCertificateFingerprint(const QString& text) {
    QString hex = text.trimmed();
    hex.remove(QLatin1Char(':'));
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!pattern.match(hex).hasMatch())
        return {};
    return hex.toLower().toLatin1();
}

} // namespace vant
