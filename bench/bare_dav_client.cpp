#include "bare_dav_client.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QXmlStreamReader>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vant::bench {

namespace {

const QByteArray xmlType = "application/xml; charset=utf-8";
const QString davNamespace = QStringLiteral("DAV:");

} // namespace

BareDavClient::BareDavClient(const QUrl& root, const QString& user, const QString& password)
    : root_(root)
    , authorization_("Basic " + (user + u':' + password).toUtf8().toBase64()) {}

int BareDavClient::send(const QByteArray& verb, const QString& path,
                        const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                        QByteArray* answer) {
    QUrl url = root_;
    url.setPath(path, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization_);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    const std::unique_ptr<QNetworkReply> reply(manager_.sendCustomRequest(request, verb, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray read = reply->readAll();
    if (answer)
        *answer = read;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

int BareDavClient::makeCalendar(const QString& path) {
    return send("MKCALENDAR", path, {{"Content-Type", xmlType}}, {});
}

int BareDavClient::putNew(const QString& path, const QByteArray& body) {
    return send("PUT", path, {{"Content-Type", "text/calendar; charset=utf-8"}, {"If-None-Match", "*"}}, body);
}

int BareDavClient::putNewOverSocket(const QString& path, const QByteArray& body) {
    QUrl url = root_;
    url.setPath(path, QUrl::TolerantMode);
    const QByteArray request =
        "PUT " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
        " HTTP/1.1\r\nHost: " + url.authority().toUtf8() + "\r\nAuthorization: " + authorization_ +
        "\r\nContent-Type: text/calendar; charset=utf-8\r\nIf-None-Match: *\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(root_.port(80)));
    if (inet_pton(AF_INET, root_.host().toLatin1().constData(), &address.sin_addr) != 1)
        return 0;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return 0;
    QByteArray answer;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        qsizetype written = 0;
        while (written < request.size()) {
            const ssize_t n = ::write(socket, request.constData() + written, size_t(request.size() - written));
            if (n <= 0)
                break;
            written += n;
        }
        char buffer[16384];
        for (ssize_t n; (n = ::read(socket, buffer, sizeof buffer)) > 0;)
            answer.append(buffer, n);
    }
    ::close(socket);
    // "HTTP/1.x 201 Created"
    return answer.startsWith("HTTP/") ? answer.mid(answer.indexOf(' ') + 1, 3).toInt() : 0;
}

int BareDavClient::syncCollection(const QString& calendarPath, const QByteArray& token) {
    const QByteArray body = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                            R"(<d:sync-collection xmlns:d="DAV:"><d:sync-token>)" +
                            token +
                            "</d:sync-token><d:sync-level>1</d:sync-level>"
                            "<d:prop><d:resourcetype/><d:getetag/><d:getcontenttype/></d:prop></d:sync-collection>";
    return send("REPORT", calendarPath, {{"Content-Type", xmlType}, {"Depth", "0"}}, body);
}

qint64 BareDavClient::countMembers(const QString& calendarPath) {
    const qint64 responses = countResponses("PROPFIND", calendarPath, "1",
                                            R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                            R"(<d:propfind xmlns:d="DAV:"><d:prop><d:getetag/></d:prop></d:propfind>)");
    return responses < 0 ? -1 : responses - 1;
}

qint64 BareDavClient::countChanges(const QString& calendarPath) {
    return countResponses("REPORT", calendarPath, "0",
                          R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<d:sync-collection xmlns:d="DAV:"><d:sync-token/><d:sync-level>1</d:sync-level>)"
                          R"(<d:prop><d:getetag/></d:prop></d:sync-collection>)");
}

qint64 BareDavClient::countResponses(const QByteArray& verb, const QString& path, const QByteArray& depth,
                                     const QByteArray& body) {
    QUrl url = root_;
    url.setPath(path, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization_);
    request.setRawHeader("Content-Type", xmlType);
    request.setRawHeader("Depth", depth);
    const std::unique_ptr<QNetworkReply> reply(manager_.sendCustomRequest(request, verb, body));
    // Read as it comes, so that a listing of a large calendar is never held whole.
    qint64 responses = 0;
    QXmlStreamReader xml;
    const auto readSome = [&] {
        xml.addData(reply->readAll());
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.namespaceUri() == davNamespace &&
                xml.name() == u"response")
                ++responses;
    };
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, readSome);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    readSome();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 207 ||
        (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError))
        return -1;
    return responses;
}

} // namespace vant::bench
