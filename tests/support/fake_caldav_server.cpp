#include "support/fake_caldav_server.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace vant::test {

namespace {

const QByteArray realm = "fake@127.0.0.1";
const QByteArray nonce = "bm9uY2UtZGktcHJvdmE";
const QByteArray opaque = "b3BhY28";

QByteArray escaped(QByteArray bytes) {
    return bytes.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
}

QByteArray unescaped(QByteArray bytes) {
    return bytes.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
}

// The parameters of an Authorization header after its scheme.
std::map<QByteArray, QByteArray> parametersOf(const QByteArray& header) {
    static const QRegularExpression pattern(QStringLiteral(R"re((\w+)=(?:"((?:[^"\\]|\\.)*)"|([^,\s]*)))re"));
    std::map<QByteArray, QByteArray> parameters;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(QString::fromLatin1(header)))
        parameters[match.captured(1).toLower().toLatin1()] =
            (match.capturedLength(2) > 0 ? match.captured(2) : match.captured(3)).toLatin1();
    return parameters;
}

QByteArray response(const QByteArray& href, const QByteArray& props) {
    return "<D:response><D:href>" + escaped(href) + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

QByteArray multistatus(const QByteArray& responses, const QByteArray& syncToken = {}) {
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)" +
           responses + (syncToken.isEmpty() ? QByteArray() : "<D:sync-token>" + syncToken + "</D:sync-token>") +
           "</D:multistatus>";
}

const QByteArray collectionProps = "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>"
                                   "<D:displayname>Vant</D:displayname>";

} // namespace

struct FakeCalDavServer::State {
    mutable std::mutex mutex;
    struct Resource {
        QByteArray etag;
        QByteArray body;
    };
    std::map<QString, Resource> resources;
    qint64 etags = 0;
    bool syncCollection = true;
    Hook hook;

    QByteArray nextEtag() { return "\"f" + QByteArray::number(++etags) + '"'; }
};

FakeCalDavServer::FakeCalDavServer(const QString& user, const QString& password, Login login)
    : user_(user)
    , password_(password)
    , login_(login)
    , state_(std::make_shared<State>()) {
    server_ = std::make_unique<ScriptedServer>([this](const ScriptedRequest& request) { return answer(request); });
}

FakeCalDavServer::~FakeCalDavServer() {
    server_.reset();
}

void FakeCalDavServer::write(const QString& href, const QByteArray& body) {
    std::lock_guard lock(state_->mutex);
    state_->resources[href] = {state_->nextEtag(), body};
}

std::map<QString, QByteArray> FakeCalDavServer::resources() const {
    std::lock_guard lock(state_->mutex);
    std::map<QString, QByteArray> all;
    for (const auto& [href, resource] : state_->resources)
        all[href] = resource.body;
    return all;
}

void FakeCalDavServer::offerSyncCollection(bool offered) {
    std::lock_guard lock(state_->mutex);
    state_->syncCollection = offered;
}

void FakeCalDavServer::intercept(Hook hook) {
    std::lock_guard lock(state_->mutex);
    state_->hook = std::move(hook);
}

int FakeCalDavServer::count(const QByteArray& method, const QByteArray& bodyPart) const {
    int found = 0;
    for (const ScriptedRequest& request : requests())
        if (request.method == method && (bodyPart.isEmpty() || request.body.contains(bodyPart)))
            ++found;
    return found;
}

bool FakeCalDavServer::loggedIn(const ScriptedRequest& request) const {
    const QByteArray authorization = request.header("authorization");
    if (login_ == Login::Basic)
        return authorization == "Basic " + (user_ + u':' + password_).toUtf8().toBase64();
    if (!authorization.startsWith("Digest "))
        return false;
    std::map<QByteArray, QByteArray> p = parametersOf(authorization.mid(7));
    const auto algorithm = login_ == Login::DigestMd5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha256;
    const QByteArray algorithmName = login_ == Login::DigestMd5 ? "MD5" : "SHA-256";
    const auto h = [&](const QByteArray& text) { return QCryptographicHash::hash(text, algorithm).toHex(); };
    if (p["username"] != user_.toUtf8() || p["realm"] != realm || p["nonce"] != nonce || p["opaque"] != opaque ||
        p["uri"] != request.target || p["qop"] != "auth" || p["algorithm"].toUpper() != algorithmName ||
        p["cnonce"].isEmpty() || p["nc"].size() != 8)
        return false;
    const QByteArray ha1 = h(user_.toUtf8() + ':' + realm + ':' + password_.toUtf8());
    const QByteArray ha2 = h(request.method + ':' + request.target);
    return p["response"] == h(ha1 + ':' + nonce + ':' + p["nc"] + ':' + p["cnonce"] + ":auth:" + ha2);
}

ScriptedAnswer FakeCalDavServer::challenge() const {
    const QByteArray challenge = login_ == Login::Basic ? "Basic realm=\"" + realm + '"'
                                                        : "Digest realm=\"" + realm + "\", qop=\"auth\", algorithm=" +
                                                              (login_ == Login::DigestMd5 ? "MD5" : "SHA-256") +
                                                              ", nonce=\"" + nonce + "\", opaque=\"" + opaque + '"';
    return ScriptedAnswer::of(401, "login", {{"WWW-Authenticate", challenge}});
}

ScriptedAnswer FakeCalDavServer::answer(const ScriptedRequest& request) {
    Hook hook;
    {
        std::lock_guard lock(state_->mutex);
        hook = state_->hook;
    }
    if (hook)
        if (std::optional<ScriptedAnswer> answer = hook(request))
            return *answer;
    if (!loggedIn(request))
        return challenge();
    std::lock_guard lock(state_->mutex);
    const QString target = QString::fromUtf8(request.target);
    const auto listing = [&](bool withCollection, const QByteArray& token) {
        QByteArray responses = withCollection ? response("/cal/", collectionProps) : QByteArray();
        for (const auto& [href, resource] : state_->resources)
            responses += response(href.toUtf8(), "<D:getetag>" + escaped(resource.etag) +
                                                     "</D:getetag><D:getcontenttype>text/calendar; "
                                                     "charset=utf-8</D:getcontenttype><D:resourcetype/>");
        return ScriptedAnswer::multistatus(multistatus(responses, token));
    };
    if (request.method == "PROPFIND") {
        if (target != u"/cal/")
            return ScriptedAnswer::of(404);
        if (request.header("depth") == "0")
            return ScriptedAnswer::multistatus(multistatus(response("/cal/", collectionProps)));
        return listing(true, {});
    }
    if (request.method == "REPORT") {
        if (request.body.contains("sync-collection")) {
            if (!state_->syncCollection)
                return ScriptedAnswer::of(
                    403, R"(<?xml version="1.0"?><D:error xmlns:D="DAV:"><D:supported-report/></D:error>)",
                    {{"Content-Type", "application/xml"}});
            return listing(false, "http://127.0.0.1/token/" + QByteArray::number(state_->etags));
        }
        static const QRegularExpression hrefPattern(QStringLiteral("<(?:\\w+:)?href>([^<]*)</(?:\\w+:)?href>"));
        QByteArray responses;
        for (const QRegularExpressionMatch& match : hrefPattern.globalMatch(QString::fromUtf8(request.body))) {
            const QString href = QString::fromUtf8(unescaped(match.captured(1).toUtf8()));
            const auto found = state_->resources.find(href);
            if (found == state_->resources.end())
                responses += "<D:response><D:href>" + escaped(href.toUtf8()) +
                             "</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>";
            else
                responses += response(href.toUtf8(), "<D:getetag>" + escaped(found->second.etag) +
                                                         "</D:getetag><C:calendar-data>" + escaped(found->second.body) +
                                                         "</C:calendar-data>");
        }
        return ScriptedAnswer::multistatus(multistatus(responses));
    }
    if (request.method == "PUT") {
        const auto found = state_->resources.find(target);
        const QByteArray ifMatch = request.header("if-match");
        if ((request.header("if-none-match") == "*" && found != state_->resources.end()) ||
            (!ifMatch.isEmpty() && (found == state_->resources.end() || found->second.etag != ifMatch)))
            return ScriptedAnswer::of(412);
        const QByteArray etag = state_->nextEtag();
        state_->resources[target] = {etag, request.body};
        return ScriptedAnswer::of(found == state_->resources.end() ? 201 : 204, {}, {{"ETag", etag}});
    }
    if (request.method == "DELETE") {
        const auto found = state_->resources.find(target);
        if (found == state_->resources.end())
            return ScriptedAnswer::of(404);
        const QByteArray ifMatch = request.header("if-match");
        if (!ifMatch.isEmpty() && found->second.etag != ifMatch)
            return ScriptedAnswer::of(412);
        state_->resources.erase(found);
        return ScriptedAnswer::of(204);
    }
    return ScriptedAnswer::of(405);
}

} // namespace vant::test
