#include "support/other_device.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QXmlStreamReader>
#include <memory>

namespace vant::test {

OtherDevice::OtherDevice(const QUrl& calendarUrl, const QString& user, const QString& password)
    : calendar_(calendarUrl)
    , user_(user)
    , password_(password) {}

QString OtherDevice::hrefOf(const QString& name) const {
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return calendar_.path(QUrl::FullyEncoded) + name;
}

OtherDevice::Answer OtherDevice::send(const QByteArray& verb, const QString& href,
                                      const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
    QUrl url = calendar_;
    url.setPath(hrefOf(href), QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(30'000);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (!user_.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (user_ + QLatin1Char(':') + password_).toUtf8().toBase64());
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("ETag"),
            reply->readAll()};
}

OtherDevice::Answer OtherDevice::put(const QString& href, const QByteArray& body, const QByteArray& ifMatch,
                                     const QByteArray& contentType) {
    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", contentType}};
    if (!ifMatch.isEmpty())
        headers.append({"If-Match", ifMatch});
    return send("PUT", href, headers, body);
}

OtherDevice::Answer OtherDevice::remove(const QString& href, const QByteArray& ifMatch) {
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!ifMatch.isEmpty())
        headers.append({"If-Match", ifMatch});
    return send("DELETE", href, headers, {});
}

OtherDevice::Answer OtherDevice::get(const QString& href) {
    return send("GET", href, {}, {});
}

std::map<QString, QByteArray> OtherDevice::list() {
    const Answer answer = send("PROPFIND", calendar_.path(QUrl::FullyEncoded),
                               {{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "1"}},
                               R"(<?xml version="1.0" encoding="utf-8"?><propfind xmlns="DAV:"><prop><getetag/>)"
                               R"(<resourcetype/></prop></propfind>)");
    std::map<QString, QByteArray> members;
    QXmlStreamReader xml(answer.body);
    QString href;
    QByteArray etag;
    bool collection = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.namespaceUri() == QLatin1String("DAV:")) {
            if (xml.name() == QLatin1String("response")) {
                href.clear();
                etag.clear();
                collection = false;
            } else if (xml.name() == QLatin1String("href"))
                href = xml.readElementText().trimmed();
            else if (xml.name() == QLatin1String("getetag"))
                etag = xml.readElementText().trimmed().toUtf8();
            else if (xml.name() == QLatin1String("collection"))
                collection = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("response") && !collection && !href.isEmpty())
            members[href] = etag;
    }
    return members;
}

OtherDevice::Answer OtherDevice::makeCalendar(const QString& path, const QString& displayName) {
    const QByteArray body = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>)"
                                           R"(<c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)"
                                           R"(<d:set><d:prop><d:displayname>%1</d:displayname>)"
                                           R"(</d:prop></d:set></c:mkcalendar>)")
                                .arg(displayName.toHtmlEscaped())
                                .toUtf8();
    return send("MKCALENDAR", path, {{"Content-Type", "application/xml; charset=utf-8"}}, body);
}

OtherDevice::Answer OtherDevice::makeCollection(const QString& path) {
    return send("MKCOL", path, {}, {});
}

QByteArray OtherDevice::event(const QString& uid, const QString& summary, QDate day) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Device//Test//EN\r\nBEGIN:VEVENT\r\n"
                          "UID:%1\r\nDTSTAMP:20270101T120000Z\r\nDTSTART;VALUE=DATE:%2\r\nSUMMARY:%3\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(uid, day.toString(QStringLiteral("yyyyMMdd")), summary)
        .toUtf8();
}

} // namespace vant::test
