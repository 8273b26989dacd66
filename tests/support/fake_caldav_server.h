#pragma once

#include "support/scripted_server.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vant::test {

// A small CalDAV calendar at /cal/ behind a ScriptedServer, for what no real server does: the
// PROPFIND of the calendar (Depth 0 and 1), REPORT sync-collection (each answer the whole calendar)
// and calendar-multiget, PUT and DELETE with their conditions, and a login by Basic or Digest
// (RFC 7616, qop=auth). It holds each resource's bytes as written, at the href as written: a test
// may put one anywhere, or one whose bytes are not UTF-8 (its calendar-data then breaks the
// multistatus, as a real server's does). A test puts a misbehaviour in front of it with intercept.
class FakeCalDavServer {
public:
    enum class Login { Basic, DigestMd5, DigestSha256 };

    FakeCalDavServer(const QString& user, const QString& password, Login login = Login::Basic);
    ~FakeCalDavServer();

    QUrl calendarUrl() const { return server_->url(QStringLiteral("/cal/")); }
    QUrl url(const QString& path) const { return server_->url(path); }
    // The requests so far, in order.
    std::vector<ScriptedRequest> requests() const { return server_->requests(); }
    int abandoned() const { return server_->abandoned(); }

    // As another client writes it: a new ETag.
    void write(const QString& href, const QByteArray& body);
    // By href, as written.
    std::map<QString, QByteArray> resources() const;
    // Without it, REPORT sync-collection is refused with 403.
    void offerSyncCollection(bool offered);
    // The hook answers in place of the calendar whenever it gives an answer; it runs on the server's
    // thread.
    using Hook = std::function<std::optional<ScriptedAnswer>(const ScriptedRequest&)>;
    void intercept(Hook hook);
    // How many requests of this method (and, when given, whose body holds bodyPart) came.
    int count(const QByteArray& method, const QByteArray& bodyPart = {}) const;

private:
    struct State;
    ScriptedAnswer answer(const ScriptedRequest& request);
    bool loggedIn(const ScriptedRequest& request) const;
    ScriptedAnswer challenge() const;

    QString user_;
    QString password_;
    Login login_;
    std::shared_ptr<State> state_;
    std::unique_ptr<ScriptedServer> server_;
};

} // namespace vant::test
