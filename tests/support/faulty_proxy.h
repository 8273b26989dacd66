#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

class QThread;

namespace vant::test {

class ProxyServer;

// A proxy on 127.0.0.1 in front of a server, one request per connection (it makes every one
// "Connection: close"), that can be told to spoil the next answer to a request of one method, and
// optionally with a part of path. It runs on a thread of its own, so a client may block the test's
// thread while it waits.
class FaultyProxy {
public:
    enum class Fault {
        ServerError,          // a 500 in place of the answer
        MalformedMultistatus, // a 207 whose XML breaks off
        CutBody,              // the answer's head and half its body, then the connection closes
        CloseWithoutAnswer,   // the connection closes before any byte of an answer
    };

    // Forwards to the host and port of server.
    explicit FaultyProxy(const QUrl& server);
    ~FaultyProxy();
    FaultyProxy(const FaultyProxy&) = delete;
    FaultyProxy& operator=(const FaultyProxy&) = delete;

    quint16 port() const { return port_; }
    // The URL of the same resource through the proxy.
    QUrl url(const QUrl& serverUrl) const;

    // The next request of method whose path contains pathPart gets fault as its answer (the next
    // times requests, when more than one). When reachServer, the server receives the request and
    // does it first: only the answer is lost. Qt resends a request that got no byte of answer by
    // itself (once, in Qt 6.4), so CloseWithoutAnswer fails a call only when it spoils each attempt.
    void spoilNext(Fault fault, const QByteArray& method, const QString& pathPart = {}, bool reachServer = true,
                   int times = 1);
    // Forgets the fault still waiting, if any.
    void heal();
    // How many answers were spoiled so far, and whether a fault is still waiting for its request.
    int spoiled() const;
    bool pending() const;
    // How many requests reached the server through the proxy.
    int forwarded() const;

private:
    std::unique_ptr<QThread> thread_;
    ProxyServer* server_ = nullptr;
    quint16 port_ = 0;
};

} // namespace vant::test
