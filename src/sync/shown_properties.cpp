#include "sync/shown_properties.h"

#include <QByteArray>
#include <QByteArrayList>
#include <algorithm>
#include <optional>
#include <vector>

namespace vant {

namespace {

// One VEVENT of the calendar as its bytes stand.
struct RawEvent {
    QByteArray uid;
    bool isOverride = false;
    std::optional<QByteArray> summary;
    // Its lines that the fingerprint covers, unfolded: as an event and as an override.
    QByteArrayList eventLines;
    QByteArrayList overrideLines;
};

// A content line's name: up to its first ';' or ':', in upper case.
QByteArray nameOf(const QByteArray& line) {
    qsizetype end = 0;
    while (end < line.size() && line.at(end) != ';' && line.at(end) != ':')
        ++end;
    return line.left(end).toUpper();
}

// What follows the first ':' outside a quoted parameter value.
QByteArray valueOf(const QByteArray& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted)
            return line.sliced(i + 1);
    }
    return {};
}

// The logical lines of a text, each with its folds undone and its line end removed.
std::vector<QByteArray> unfoldedLines(QByteArrayView text) {
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView physical = text.sliced(start, end - start);
        if (physical.endsWith('\r'))
            physical.chop(1);
        if (!lines.empty() && !physical.isEmpty() && (physical.front() == ' ' || physical.front() == '\t'))
            lines.back().append(physical.sliced(1));
        else
            lines.emplace_back(physical.toByteArray());
        start = end + 1;
    }
    return lines;
}

bool coversEvent(const QByteArray& name) {
    return name == "SUMMARY" || name == "DTSTART" || name == "RRULE" || name == "RDATE" || name == "EXDATE";
}

bool coversOverride(const QByteArray& name) {
    return name == "RECURRENCE-ID" || name == "DTSTART" || name == "STATUS";
}

// A TEXT value with the escapes of RFC 5545 undone, and \: read as a colon (some programs escape
// it too); a bare comma or semicolon, and a backslash before anything else, stay as they are.
QString unescaped(const QByteArray& value) {
    QByteArray text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c != '\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const char next = value.at(i + 1);
        if (next == '\\' || next == ',' || next == ';' || next == ':') {
            text += next;
            ++i;
        } else if (next == 'n' || next == 'N') {
            text += '\n';
            ++i;
        } else {
            text += c;
        }
    }
    return QString::fromUtf8(text);
}

quint64 fnv1a(QByteArrayView bytes, quint64 hash = 14695981039346656037ull) {
    for (const char c : bytes) {
        hash ^= uchar(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Of a component's lines in any order: servers that store a resource as they parsed it write its
// properties in an order of their own.
quint64 fnv1a(QByteArrayList lines, quint64 hash) {
    std::sort(lines.begin(), lines.end());
    return fnv1a(lines.join('\n'), hash);
}

std::vector<RawEvent> eventsOf(QByteArrayView body) {
    std::vector<RawEvent> events;
    std::vector<QByteArray> open;
    for (const QByteArray& line : unfoldedLines(body)) {
        if (line.isEmpty())
            continue;
        const QByteArray name = nameOf(line);
        if (name == "BEGIN") {
            open.push_back(valueOf(line).trimmed().toUpper());
            if (open.size() == 2 && open.back() == "VEVENT")
                events.emplace_back();
            continue;
        }
        if (name == "END") {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        // Only the event's own properties: not those of its alarms.
        if (open.size() != 2 || open.back() != "VEVENT" || events.empty())
            continue;
        RawEvent& event = events.back();
        if (name == "UID" && event.uid.isEmpty())
            event.uid = valueOf(line).trimmed();
        else if (name == "RECURRENCE-ID")
            event.isOverride = true;
        if (name == "SUMMARY" && !event.summary)
            event.summary = valueOf(line);
        if (coversEvent(name))
            event.eventLines << line;
        if (coversOverride(name))
            event.overrideLines << line;
    }
    return events;
}

// The shown properties of the event of one UID from its VEVENTs, in order: its component without
// RECURRENCE-ID, or the first when there is none, and its overrides.
ShownProperties shownOf(const std::vector<const RawEvent*>& parts) {
    ShownProperties shown;
    const auto master = std::find_if(parts.begin(), parts.end(), [](const RawEvent* e) { return !e->isOverride; });
    const bool alone = master == parts.end();
    const RawEvent& main = alone ? *parts.front() : **master;
    if (main.summary)
        shown.summary = textAsSent(unescaped(*main.summary));
    quint64 hash = fnv1a(main.eventLines, fnv1a(QByteArrayView()));
    if (!alone)
        for (const RawEvent* part : parts)
            if (part->isOverride)
                hash = fnv1a(part->overrideLines, fnv1a("\x1E", hash));
    shown.fingerprint = hash;
    return shown;
}

} // namespace

ShownProperties readShownProperties(QByteArrayView body) {
    const std::vector<RawEvent> events = eventsOf(body);
    std::vector<const RawEvent*> parts;
    for (const RawEvent& event : events)
        if (event.uid == events.front().uid)
            parts.push_back(&event);
    return parts.empty() ? ShownProperties() : shownOf(parts);
}

QString textAsSent(const QString& text) {
    // Most texts hold none of these: they are shared, not copied.
    const auto needsChange = [](QChar c) {
        return c.unicode() < 0x20 ? c != u'\n' && c != u'\t' : c.unicode() == 0x7F || c.isSurrogate();
    };
    if (std::none_of(text.begin(), text.end(), needsChange))
        return text;
    QString sent;
    sent.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            // A CRLF pair is one line break.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            sent += u'\n';
        } else if ((c.unicode() < 0x20 && c != u'\n' && c != u'\t') || c.unicode() == 0x7F) {
            sent += u' ';
        } else if (c.isSurrogate()) {
            // A pair stays; a lone half is what UTF-8 cannot hold.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                sent += c;
                sent += text.at(++i);
            } else {
                sent += QChar::ReplacementCharacter;
            }
        } else {
            sent += c;
        }
    }
    return sent;
}

} // namespace vant
