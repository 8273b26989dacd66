#include "sync/calendar_path.h"

namespace vant {

namespace {

int portOf(const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// The decoded segments of an absolute path with its dot segments resolved; false when the path
// climbs above the root or has a segment that servers may read otherwise than as one.
bool resolvedSegments(const QString& path, QStringList& segments) {
    const QStringList raw = path.split(QLatin1Char('/'));
    // raw[0] is before the leading slash; a trailing slash leaves an empty last segment.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QString segment = raw[i].contains(QLatin1Char('%')) ? QUrl::fromPercentEncoding(raw[i].toUtf8()) : raw[i];
        const bool last = i + 1 == raw.size();
        if (segment.isEmpty()) {
            if (!last)
                return false;
            continue;
        }
        if (segment.contains(QLatin1Char('/')) || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
            return false;
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (segments.isEmpty())
                return false;
            segments.removeLast();
            continue;
        }
        segments << segment;
    }
    return true;
}

} // namespace

CalendarPath::CalendarPath(const QUrl& calendar)
    : scheme_(calendar.scheme().toLower())
    , host_(calendar.host().toLower())
    , port_(portOf(calendar))
    , encodedPath_(calendar.path(QUrl::FullyEncoded)) {
    if (!encodedPath_.endsWith(QLatin1Char('/')))
        encodedPath_ += QLatin1Char('/');
    valid_ = !host_.isEmpty() && resolvedSegments(encodedPath_, segments_);
}

bool CalendarPath::contains(const QString& href) const {
    if (!valid_)
        return false;
    QString path = href;
    if (href.contains(QLatin1String("://"))) {
        const QUrl url(href, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().toLower() != scheme_ || url.host().toLower() != host_ ||
            portOf(url) != port_ || !url.userInfo().isEmpty())
            return false;
        path = url.path(QUrl::FullyEncoded);
    } else if (!href.startsWith(QLatin1Char('/'))) {
        path = encodedPath_ + href;
    }
    if (path.contains(QLatin1Char('?')) || path.contains(QLatin1Char('#')))
        return false;
    // Most hrefs are the calendar's path and a plain name: those need no decoding.
    if (path.startsWith(encodedPath_) && path.size() > encodedPath_.size()) {
        const QStringView name = QStringView(path).sliced(encodedPath_.size());
        if (!name.contains(u'%') && !name.contains(u'\\') && !name.contains(u'/') && name != u"." && name != u"..")
            return true;
    }
    QStringList segments;
    if (!resolvedSegments(path, segments) || segments.size() <= segments_.size())
        return false;
    for (qsizetype i = 0; i < segments_.size(); ++i)
        if (segments[i] != segments_[i])
            return false;
    return true;
}

} // namespace vant
