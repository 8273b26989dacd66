#include "support/scripted_server.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <optional>

namespace vant::test {

namespace {

// Not more than this waits in a socket's buffer while an endless answer goes out.
constexpr qint64 queuedAtMost = 256 * 1024;

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 207:
        return "Multi-Status";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 412:
        return "Precondition Failed";
    default:
        return "Status";
    }
}

std::optional<ScriptedRequest> requestOf(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    ScriptedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name == "content-length")
            length = value.toLongLong();
    }
    if (bytes.size() < end + 4 + length)
        return std::nullopt;
    request.body = bytes.mid(end + 4, length);
    return request;
}

} // namespace

QByteArray ScriptedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key == name.toLower())
            return value;
    return {};
}

ScriptedAnswer ScriptedAnswer::of(int status, const QByteArray& body,
                                  const QList<std::pair<QByteArray, QByteArray>>& headers) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    for (const auto& [name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return {bytes, {}, 0, false};
}

ScriptedAnswer ScriptedAnswer::multistatus(const QByteArray& xml) {
    return of(207, xml, {{"Content-Type", "application/xml; charset=utf-8"}});
}

QByteArray ScriptedAnswer::chunkedHead(int status, const QByteArray& contentType) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\nContent-Type: " + contentType +
           "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
}

QByteArray ScriptedAnswer::chunk(const QByteArray& bytes) {
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Lives on the server's thread.
class ScriptedServer::Listener : public QObject {
public:
    explicit Listener(Script script)
        : script_(std::move(script)) {}

    quint16 listen() {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection())
                serve(socket);
        });
        server_->listen(QHostAddress::LocalHost, 0);
        return server_->serverPort();
    }

    std::vector<ScriptedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int abandoned() const {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }

private:
    void serve(QTcpSocket* socket) {
        auto* received = new QByteArray;
        connect(socket, &QObject::destroyed, this, [received] { delete received; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
            if (socket->property("answering").toBool()) {
                socket->readAll();
                return;
            }
            *received += socket->readAll();
            const std::optional<ScriptedRequest> request = requestOf(*received);
            if (!request)
                return;
            socket->setProperty("answering", true);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(*request);
            }
            answer(socket, script_(*request));
        });
    }

    void answer(QTcpSocket* socket, const ScriptedAnswer& answer) {
        socket->write(answer.bytes);
        if (!answer.more) {
            if (!answer.stall)
                socket->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> target(socket);
        const auto ended = std::make_shared<bool>(false);
        const auto abandon = [this, ended] {
            if (*ended)
                return;
            *ended = true;
            std::lock_guard lock(mutex_);
            ++abandoned_;
        };
        connect(socket, &QTcpSocket::disconnected, this, abandon);
        connect(socket, &QTcpSocket::errorOccurred, this, abandon);
        // One piece, or as many as the socket takes without piling up.
        const auto give = [target, answer, ended, abandon](bool fill) {
            while (target && !*ended && (!fill || target->bytesToWrite() < queuedAtMost)) {
                if (target->state() != QAbstractSocket::ConnectedState) {
                    abandon();
                    return;
                }
                const QByteArray piece = answer.more();
                if (piece.isEmpty()) {
                    *ended = true;
                    if (!answer.stall)
                        target->disconnectFromHost();
                    return;
                }
                if (target->write(piece) < 0) {
                    abandon();
                    return;
                }
                if (!fill)
                    return;
            }
        };
        if (answer.pieceIntervalMs == 0) {
            connect(socket, &QTcpSocket::bytesWritten, this, [give] { give(true); });
            give(true);
            return;
        }
        auto* timer = new QTimer(socket);
        timer->setInterval(answer.pieceIntervalMs);
        connect(timer, &QTimer::timeout, this, [give, timer, ended] {
            if (*ended)
                timer->stop();
            else
                give(false);
        });
        timer->start();
    }

    Script script_;
    QTcpServer* server_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<ScriptedRequest> requests_;
    int abandoned_ = 0;
};

ScriptedServer::ScriptedServer(Script script)
    : thread_(std::make_unique<QThread>()) {
    listener_ = new Listener(std::move(script));
    listener_->moveToThread(thread_.get());
    thread_->start();
    QMetaObject::invokeMethod(
        listener_, [this] { return listener_->listen(); }, Qt::BlockingQueuedConnection, &port_);
}

ScriptedServer::~ScriptedServer() {
    QMetaObject::invokeMethod(
        listener_, [this] { delete listener_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

QUrl ScriptedServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

std::vector<ScriptedRequest> ScriptedServer::requests() const {
    return listener_->requests();
}

int ScriptedServer::abandoned() const {
    return listener_->abandoned();
}

} // namespace vant::test
