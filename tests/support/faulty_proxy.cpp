#include "support/faulty_proxy.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <mutex>
#include <optional>

namespace vant::test {

namespace {

struct PlannedFault {
    FaultyProxy::Fault fault;
    QByteArray method;
    QString pathPart;
    bool reachServer;
    int times;
};

// The head of an HTTP message split into lines, and the length its Content-Length gives (-1 for none).
struct Head {
    QList<QByteArray> lines;
    qsizetype contentLength = -1;
    qsizetype size = 0; // bytes up to and with the empty line
};

std::optional<Head> headOf(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    Head head;
    head.size = end + 4;
    head.lines = bytes.left(end).split('\n');
    for (QByteArray& line : head.lines) {
        line = line.trimmed();
        if (line.toLower().startsWith("content-length:"))
            head.contentLength = line.mid(15).trimmed().toLongLong();
    }
    return head;
}

// The head again with Connection: close in place of what it said of the connection, and a
// Content-Length when given.
QByteArray closingHead(const Head& head, qsizetype contentLength = -1) {
    QByteArray out;
    for (qsizetype i = 0; i < head.lines.size(); ++i) {
        const QByteArray lower = head.lines[i].toLower();
        if (i > 0 &&
            (lower.startsWith("connection:") || lower.startsWith("keep-alive:") ||
             lower.startsWith("proxy-connection:") || (contentLength >= 0 && lower.startsWith("content-length:"))))
            continue;
        out += head.lines[i] + "\r\n";
    }
    if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

const QByteArray brokenXml = R"(<?xml version="1.0" encoding="utf-8"?>)"
                             R"(<multistatus xmlns="DAV:"><response><href>/broken/a.ics</href><propstat><pr)";

} // namespace

// Lives on the proxy's thread: accepts connections and forwards each one's single request.
class ProxyServer : public QObject {
public:
    ProxyServer(const QString& host, quint16 port)
        : host_(host)
        , port_(port) {}

    quint16 listen() {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_->nextPendingConnection())
                serve(client);
        });
        server_->listen(QHostAddress::LocalHost, 0);
        return server_->serverPort();
    }

    void plan(const PlannedFault& fault) {
        std::lock_guard lock(mutex_);
        planned_ = fault;
    }
    void heal() {
        std::lock_guard lock(mutex_);
        planned_.reset();
    }
    int spoiled() const {
        std::lock_guard lock(mutex_);
        return spoiled_;
    }
    bool pending() const {
        std::lock_guard lock(mutex_);
        return planned_.has_value();
    }
    int forwarded() const {
        std::lock_guard lock(mutex_);
        return forwarded_;
    }

private:
    std::optional<PlannedFault> takeFault(const QByteArray& requestLine) {
        const QList<QByteArray> parts = requestLine.split(' ');
        const QByteArray method = parts.value(0);
        const QString path = QString::fromUtf8(parts.value(1));
        std::lock_guard lock(mutex_);
        if (!planned_ || planned_->method != method || !path.contains(planned_->pathPart))
            return std::nullopt;
        const PlannedFault fault = *planned_;
        if (--planned_->times <= 0)
            planned_.reset();
        ++spoiled_;
        return std::make_optional(fault);
    }

    void serve(QTcpSocket* client) {
        auto* request = new QByteArray;
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QObject::destroyed, this, [request] { delete request; });
        connect(client, &QTcpSocket::readyRead, this, [this, client, request] {
            if (client->property("handled").toBool()) {
                client->readAll();
                return;
            }
            *request += client->readAll();
            const std::optional<Head> head = headOf(*request);
            if (!head || request->size() < head->size + std::max<qsizetype>(0, head->contentLength))
                return;
            client->setProperty("handled", true);
            const std::optional<PlannedFault> fault = takeFault(head->lines.value(0));
            const QByteArray forward =
                closingHead(*head) + request->mid(head->size, std::max<qsizetype>(0, head->contentLength));
            if (fault && !fault->reachServer)
                answer(client, fault->fault, QByteArray());
            else
                relay(client, forward, fault);
        });
    }

    void relay(QTcpSocket* client, const QByteArray& request, const std::optional<PlannedFault>& fault) {
        auto* upstream = new QTcpSocket(this);
        auto* answerBytes = new QByteArray;
        QPointer<QTcpSocket> target(client);
        auto done = std::make_shared<bool>(false);
        auto finish = [this, upstream, answerBytes, target, fault, done] {
            if (*done)
                return;
            *done = true;
            if (target) {
                if (fault)
                    answer(target, fault->fault, *answerBytes);
                else if (answerBytes->isEmpty())
                    target->disconnectFromHost();
                else {
                    const std::optional<Head> head = headOf(*answerBytes);
                    if (head)
                        target->write(closingHead(*head) + answerBytes->mid(head->size));
                    else
                        target->write(*answerBytes);
                    target->disconnectFromHost();
                }
            }
            delete answerBytes;
            upstream->deleteLater();
        };
        connect(upstream, &QTcpSocket::connected, this, [this, upstream, request] {
            {
                std::lock_guard lock(mutex_);
                ++forwarded_;
            }
            upstream->write(request);
        });
        connect(upstream, &QTcpSocket::readyRead, this, [upstream, answerBytes, finish, done] {
            if (*done)
                return;
            *answerBytes += upstream->readAll();
            const std::optional<Head> head = headOf(*answerBytes);
            if (head && head->contentLength >= 0 && answerBytes->size() >= head->size + head->contentLength)
                finish();
        });
        connect(upstream, &QTcpSocket::disconnected, this, finish);
        connect(upstream, &QTcpSocket::errorOccurred, this, [finish](QAbstractSocket::SocketError) { finish(); });
        upstream->connectToHost(host_, port_);
    }

    // Writes the spoiled answer; serverAnswer is what the server said, when it was asked.
    static void answer(QTcpSocket* client, FaultyProxy::Fault fault, const QByteArray& serverAnswer) {
        switch (fault) {
        case FaultyProxy::Fault::ServerError:
            client->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                          "Connection: close\r\n\r\nspilt");
            break;
        case FaultyProxy::Fault::MalformedMultistatus:
            client->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(brokenXml.size()) + "\r\nConnection: close\r\n\r\n" + brokenXml);
            break;
        case FaultyProxy::Fault::CutBody: {
            std::optional<Head> head = headOf(serverAnswer);
            QByteArray body = head ? serverAnswer.mid(head->size) : QByteArray();
            if (!head || body.size() < 2) {
                head = headOf("HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml; charset=utf-8\r\n\r\n");
                body = brokenXml;
            }
            client->write(closingHead(*head, body.size()) + body.left(body.size() / 2));
            break;
        }
        case FaultyProxy::Fault::CloseWithoutAnswer:
            break;
        }
        client->disconnectFromHost();
    }

    QString host_;
    quint16 port_;
    QTcpServer* server_ = nullptr;
    mutable std::mutex mutex_;
    std::optional<PlannedFault> planned_;
    int spoiled_ = 0;
    int forwarded_ = 0;
};

FaultyProxy::FaultyProxy(const QUrl& server)
    : thread_(std::make_unique<QThread>()) {
    server_ = new ProxyServer(server.host(), quint16(server.port(80)));
    server_->moveToThread(thread_.get());
    thread_->start();
    QMetaObject::invokeMethod(
        server_, [this] { return server_->listen(); }, Qt::BlockingQueuedConnection, &port_);
}

FaultyProxy::~FaultyProxy() {
    QMetaObject::invokeMethod(
        server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

QUrl FaultyProxy::url(const QUrl& serverUrl) const {
    QUrl url = serverUrl;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    return url;
}

void FaultyProxy::spoilNext(Fault fault, const QByteArray& method, const QString& pathPart, bool reachServer,
                            int times) {
    server_->plan({fault, method, pathPart, reachServer, times});
}

void FaultyProxy::heal() {
    server_->heal();
}

int FaultyProxy::spoiled() const {
    return server_->spoiled();
}

bool FaultyProxy::pending() const {
    return server_->pending();
}

int FaultyProxy::forwarded() const {
    return server_->forwarded();
}

} // namespace vant::test
