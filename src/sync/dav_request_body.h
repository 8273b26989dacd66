#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vant {

// The XML bodies of the WebDAV and CalDAV requests the client sends.
class DavRequestBody {
public:
    // PROPFIND Depth 0 while looking for the calendar: what any URL on the way may be.
    static QByteArray discoveryPropfind();
    // PROPFIND Depth 1 of a calendar home: its calendars and their names.
    static QByteArray calendarsPropfind();
    // PROPFIND Depth 1 of a calendar: its members' ETags and types.
    static QByteArray membersPropfind();
    // REPORT sync-collection (RFC 6578) since token, empty for all.
    static QByteArray syncCollection(const QByteArray& token);
    // REPORT calendar-multiget of hrefs, each as the server sent it.
    static QByteArray calendarMultiget(const QStringList& hrefs);
    // MKCALENDAR of a calendar of events with this name.
    static QByteArray mkcalendar(const QString& displayName);
};

} // namespace vant
