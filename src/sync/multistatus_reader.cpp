#include "sync/multistatus_reader.h"

#include "sync/failure_words.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace vant {

namespace {

const QString davNamespace = QStringLiteral("DAV:");
const QString calDavNamespace = QStringLiteral("urn:ietf:params:xml:ns:caldav");

bool isDav(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.namespaceUri() == davNamespace && xml.name() == name;
}

bool isCalDav(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.namespaceUri() == calDavNamespace && xml.name() == name;
}

// "HTTP/1.1 404 Not Found" -> 404; 0 when it is no status line.
int statusCode(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*HTTP/\\d+(?:\\.\\d+)?\\s+(\\d{3})\\b"));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString text(QXmlStreamReader& xml) {
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

// The first DAV:href inside the current element; the rest of it is skipped.
QString firstHref(QXmlStreamReader& xml) {
    QString href;
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("href")) && href.isEmpty())
            href = text(xml).trimmed();
        else
            xml.skipCurrentElement();
    }
    return href;
}

QStringList conditionNames(QXmlStreamReader& xml) {
    QStringList names;
    while (xml.readNextStartElement()) {
        names << xml.name().toString();
        xml.skipCurrentElement();
    }
    return names;
}

void readResourceType(QXmlStreamReader& xml, DavResponse& response) {
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("collection")))
            response.collection = true;
        else if (isCalDav(xml, QLatin1StringView("calendar")))
            response.calendar = true;
        xml.skipCurrentElement();
    }
}

void readProp(QXmlStreamReader& xml, DavResponse& into) {
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("getetag")))
            into.etag = text(xml).trimmed().toUtf8();
        else if (isDav(xml, QLatin1StringView("getcontenttype")))
            into.contentType = text(xml).trimmed();
        else if (isDav(xml, QLatin1StringView("displayname")))
            into.displayName = text(xml);
        else if (isDav(xml, QLatin1StringView("resourcetype")))
            readResourceType(xml, into);
        else if (isDav(xml, QLatin1StringView("current-user-principal")))
            into.principalHref = firstHref(xml);
        else if (isCalDav(xml, QLatin1StringView("calendar-home-set")))
            into.homeHref = firstHref(xml);
        else if (isCalDav(xml, QLatin1StringView("calendar-data"))) {
            into.calendarData = text(xml).toUtf8();
            into.hasCalendarData = true;
        } else
            xml.skipCurrentElement();
    }
}

// A propstat's properties count only when its status is a success.
void readPropstat(QXmlStreamReader& xml, DavResponse& response, int& firstStatus, bool& succeeded) {
    DavResponse found;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("prop")))
            readProp(xml, found);
        else if (isDav(xml, QLatin1StringView("status")))
            status = statusCode(text(xml));
        else if (isDav(xml, QLatin1StringView("error")))
            response.conditions << conditionNames(xml);
        else
            xml.skipCurrentElement();
    }
    if (firstStatus == 0)
        firstStatus = status;
    if (status < 200 || status > 299)
        return;
    succeeded = true;
    if (!found.etag.isEmpty())
        response.etag = found.etag;
    if (!found.contentType.isEmpty())
        response.contentType = found.contentType;
    if (!found.displayName.isEmpty())
        response.displayName = found.displayName;
    response.collection = response.collection || found.collection;
    response.calendar = response.calendar || found.calendar;
    if (found.hasCalendarData) {
        response.calendarData = found.calendarData;
        response.hasCalendarData = true;
    }
    if (!found.principalHref.isEmpty())
        response.principalHref = found.principalHref;
    if (!found.homeHref.isEmpty())
        response.homeHref = found.homeHref;
}

// One DAV:response; a status-only response may name several hrefs, each its own entry.
bool readResponse(QXmlStreamReader& xml, const std::function<void(DavResponse&&)>& each) {
    DavResponse response;
    QStringList hrefs;
    int ownStatus = 0;
    int firstStatus = 0;
    bool succeeded = false;
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("href")))
            hrefs << text(xml).trimmed();
        else if (isDav(xml, QLatin1StringView("status")))
            ownStatus = statusCode(text(xml));
        else if (isDav(xml, QLatin1StringView("propstat")))
            readPropstat(xml, response, firstStatus, succeeded);
        else if (isDav(xml, QLatin1StringView("error")))
            response.conditions << conditionNames(xml);
        else
            xml.skipCurrentElement();
    }
    hrefs.removeAll(QString());
    if (hrefs.isEmpty())
        return false;
    response.status = ownStatus != 0 ? ownStatus : succeeded ? 200 : firstStatus;
    for (qsizetype i = 0; i < hrefs.size(); ++i) {
        DavResponse one = i + 1 < hrefs.size() ? response : std::move(response);
        one.href = hrefs[i];
        each(std::move(one));
    }
    return true;
}

} // namespace

std::optional<Multistatus> MultistatusReader::read(const QByteArray& body) {
    Multistatus result;
    const auto keep = [&result](DavResponse&& response) { result.responses.push_back(std::move(response)); };
    QXmlStreamReader xml(body);
    std::optional<QByteArray> token = parse(xml, keep);
    if (!token && xml.error() == QXmlStreamReader::NotWellFormedError) {
        // Bytes that are no text: read again with each as U+FFFD, so that only what holds them is lost.
        const QString failure = error_;
        result.responses.clear();
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(body);
        bool repaired = utf8.hasError();
        for (QChar& c : text)
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
                c = QChar::ReplacementCharacter;
                repaired = true;
            }
        if (repaired) {
            QXmlStreamReader again(text);
            token = parse(again, keep);
        }
        bool damaged = false;
        for (DavResponse& response : result.responses)
            if (response.calendarData.contains("\xEF\xBF\xBD")) {
                response.damagedData = true;
                damaged = true;
            }
        // Broken elsewhere than in a resource's data, it is no multistatus.
        if (!token || !damaged) {
            error_ = failure;
            return std::nullopt;
        }
    }
    if (!token)
        return std::nullopt;
    result.syncToken = std::move(*token);
    return result;
}

std::optional<QByteArray> MultistatusReader::readEach(QIODevice& body, const std::function<void(DavResponse&&)>& each) {
    QXmlStreamReader xml(&body);
    return parse(xml, each);
}

std::optional<QByteArray> MultistatusReader::parse(QXmlStreamReader& xml,
                                                   const std::function<void(DavResponse&&)>& each) {
    error_.clear();
    QByteArray syncToken;
    if (!xml.readNextStartElement() || !isDav(xml, QLatin1StringView("multistatus"))) {
        error_ = xml.hasError() ? xmlErrorWords(xml) : QStringLiteral("non è un multistatus");
        return std::nullopt;
    }
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("response"))) {
            if (!readResponse(xml, each) && !xml.hasError())
                xml.raiseError(QStringLiteral("una risposta senza href"));
        } else if (isDav(xml, QLatin1StringView("sync-token")))
            syncToken = text(xml).trimmed().toUtf8();
        else
            xml.skipCurrentElement();
    }
    // Anything after the root but comments and white space is an error too.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError()) {
        error_ = xmlErrorWords(xml);
        return std::nullopt;
    }
    return syncToken;
}

QStringList MultistatusReader::errorConditions(const QByteArray& body) {
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || !isDav(xml, QLatin1StringView("error")))
        return {};
    QStringList names = conditionNames(xml);
    return xml.hasError() ? QStringList() : names;
}

} // namespace vant
