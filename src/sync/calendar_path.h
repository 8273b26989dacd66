#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vant {

// Which resources a listing may name as members of one calendar. A member's href (a path, or a
// whole URL of the calendar's own origin) has a path that lies under the calendar's, once its
// percent-escapes are decoded and its dot segments resolved. Anything else, such as
// "/other/x.ics", "/cal/../other/x.ics" or a path on another host, is no resource of the calendar:
// the sync never takes it in, and never writes or deletes it. An href that hides a separator in a
// percent-escape ("%2F", "%5C"), has an empty segment, a query or a fragment is refused too, since
// servers read those each their own way.
class CalendarPath {
public:
    // calendar: the calendar collection's URL.
    explicit CalendarPath(const QUrl& calendar);

    bool contains(const QString& href) const;

private:
    QString scheme_;
    QString host_;
    int port_ = -1;
    QString encodedPath_;  // ending in "/"
    QStringList segments_; // decoded
    bool valid_ = false;
};

} // namespace vant
