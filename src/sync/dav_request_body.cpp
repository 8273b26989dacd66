#include "sync/dav_request_body.h"

#include <QXmlStreamWriter>
#include <functional>

namespace vant {

namespace {

const QString dav = QStringLiteral("DAV:");
const QString calDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");

QByteArray document(const QString& rootNamespace, const QString& root,
                    const std::function<void(QXmlStreamWriter&)>& content) {
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeNamespace(dav, QStringLiteral("d"));
    xml.writeNamespace(calDav, QStringLiteral("c"));
    xml.writeStartElement(rootNamespace, root);
    content(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

void writeProp(QXmlStreamWriter& xml, const QList<std::pair<QString, QString>>& properties) {
    xml.writeStartElement(dav, QStringLiteral("prop"));
    for (const auto& [ns, name] : properties)
        xml.writeEmptyElement(ns, name);
    xml.writeEndElement();
}

QByteArray propfind(const QList<std::pair<QString, QString>>& properties) {
    return document(dav, QStringLiteral("propfind"), [&](QXmlStreamWriter& xml) { writeProp(xml, properties); });
}

} // namespace

QByteArray DavRequestBody::discoveryPropfind() {
    return propfind({{dav, QStringLiteral("resourcetype")},
                     {dav, QStringLiteral("displayname")},
                     {dav, QStringLiteral("current-user-principal")},
                     {calDav, QStringLiteral("calendar-home-set")}});
}

QByteArray DavRequestBody::calendarsPropfind() {
    return propfind({{dav, QStringLiteral("resourcetype")}, {dav, QStringLiteral("displayname")}});
}

QByteArray DavRequestBody::membersPropfind() {
    return propfind({{dav, QStringLiteral("resourcetype")},
                     {dav, QStringLiteral("getetag")},
                     {dav, QStringLiteral("getcontenttype")}});
}

QByteArray DavRequestBody::syncCollection(const QByteArray& token) {
    return document(dav, QStringLiteral("sync-collection"), [&](QXmlStreamWriter& xml) {
        xml.writeTextElement(dav, QStringLiteral("sync-token"), QString::fromUtf8(token));
        xml.writeTextElement(dav, QStringLiteral("sync-level"), QStringLiteral("1"));
        writeProp(xml, {{dav, QStringLiteral("resourcetype")},
                        {dav, QStringLiteral("getetag")},
                        {dav, QStringLiteral("getcontenttype")}});
    });
}

QByteArray DavRequestBody::calendarMultiget(const QStringList& hrefs) {
    return document(calDav, QStringLiteral("calendar-multiget"), [&](QXmlStreamWriter& xml) {
        writeProp(xml, {{dav, QStringLiteral("getetag")}, {calDav, QStringLiteral("calendar-data")}});
        for (const QString& href : hrefs)
            xml.writeTextElement(dav, QStringLiteral("href"), href);
    });
}

QByteArray DavRequestBody::mkcalendar(const QString& displayName) {
    return document(calDav, QStringLiteral("mkcalendar"), [&](QXmlStreamWriter& xml) {
        xml.writeStartElement(dav, QStringLiteral("set"));
        xml.writeStartElement(dav, QStringLiteral("prop"));
        xml.writeTextElement(dav, QStringLiteral("displayname"), displayName);
        xml.writeStartElement(calDav, QStringLiteral("supported-calendar-component-set"));
        xml.writeEmptyElement(calDav, QStringLiteral("comp"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("VEVENT"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

} // namespace vant
