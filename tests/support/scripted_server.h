#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QThread;

namespace vant::test {

// A request as the scripted server read it.
struct ScriptedRequest {
    QByteArray method;
    QByteArray target;                                // the path and query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    // The header's value, empty when the request has none.
    QByteArray header(const QByteArray& name) const;
};

// How the server answers one request.
struct ScriptedAnswer {
    // Sent at once: the status line, the headers and what there is of the body.
    QByteArray bytes;
    // Then more, a piece each time while it gives any; once it gives none, the answer ends.
    std::function<QByteArray()> more;
    // Between pieces; 0: as fast as the client takes them.
    int pieceIntervalMs = 0;
    // After the last byte: the connection stays open and silent, instead of closing.
    bool stall = false;

    // A whole answer with a Content-Length, the connection closed after it.
    static ScriptedAnswer of(int status, const QByteArray& body = {},
                             const QList<std::pair<QByteArray, QByteArray>>& headers = {});
    static ScriptedAnswer multistatus(const QByteArray& xml);
    // The head of an answer whose body follows in chunks (Transfer-Encoding: chunked).
    static QByteArray chunkedHead(int status, const QByteArray& contentType);
    static QByteArray chunk(const QByteArray& bytes);
};

// An HTTP server on 127.0.0.1 that answers every request as the script says, as a broken or
// hostile server would: on a thread of its own, so that a client may block the test's thread.
// Every answer closes its connection. The script runs on the server's thread.
class ScriptedServer {
public:
    using Script = std::function<ScriptedAnswer(const ScriptedRequest&)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    quint16 port() const { return port_; }
    // http://127.0.0.1:PORT with the path.
    QUrl url(const QString& path = QStringLiteral("/")) const;
    // The requests so far, in order.
    std::vector<ScriptedRequest> requests() const;
    // How many connections the client closed while their answer was still going.
    int abandoned() const;

private:
    class Listener;
    std::unique_ptr<QThread> thread_;
    Listener* listener_ = nullptr;
    quint16 port_ = 0;
};

} // namespace vant::test
