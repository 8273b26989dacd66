#include "sync/event_calendar_writer.h"

#include "core/export_text.h"
#include "sync/calendar_rule.h"

#include <algorithm>
#include <array>

namespace vant {

namespace {

constexpr qsizetype maximumLineOctets = 75;

bool isControl(char c) {
    return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7F;
}

// The octets that a TEXT value does not take as they are, looked up: a million texts are
// searched octet by octet.
constexpr std::array<bool, 256> escapedOctets = [] {
    std::array<bool, 256> octets{};
    for (int c = 0; c < 256; ++c)
        octets[std::size_t(c)] = c == '\\' || c == ',' || c == ';' || (c < 0x20 && c != '\t') || c == 0x7F;
    return octets;
}();

bool needsEscape(char c) {
    return escapedOctets[uchar(c)];
}

// Whether an octet continues a character begun before it.
bool isContinuation(char c) {
    return (uchar(c) & 0xC0) == 0x80;
}

} // namespace

EventCalendarWriter::EventCalendarWriter(const QDateTime& stamp)
    : stampLine_("DTSTAMP:" + stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8() + "\r\n") {}

QString EventCalendarWriter::bookEventUid(qint64 eventId, const QString& bookIdentifier) {
    return QString::number(eventId) + u'-' + bookIdentifier + QStringLiteral("@vant");
}

QByteArray EventCalendarWriter::calendarBegin() {
    return QByteArrayLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vant//vant-db//IT\r\nCALSCALE:GREGORIAN\r\n");
}

QByteArray EventCalendarWriter::calendarEnd() {
    return QByteArrayLiteral("END:VCALENDAR\r\n");
}

void EventCalendarWriter::appendEvent(QByteArray& text, QByteArrayView uidStart, QByteArrayView uidEnd, QDate due,
                                      qint64 repeatDays, QByteArrayView summary,
                                      const std::optional<CalendarRepeat>& calendar) const {
    const QDate dayAfter = due.addDays(1);
    const qsizetype eventStart = text.size();
    try {
        text += "BEGIN:VEVENT\r\nUID:";
        qsizetype lineStart = text.size() - 4;
        text += uidStart;
        text += uidEnd;
        foldLast(text, lineStart);
        text += stampLine_;
        text += "DTSTART;VALUE=DATE:";
        appendDateDigits(text, due);
        // The day after 31 December 9999 has no four-digit year; a day's length says the same.
        if (dayAfter.year() <= 9999) {
            text += "\r\nDTEND;VALUE=DATE:";
            appendDateDigits(text, dayAfter);
            text += "\r\n";
        } else {
            text += "\r\nDURATION:P1D\r\n";
        }
        if (calendar) {
            text += "RRULE:";
            text += calendarRuleText(due, *calendar);
            text += "\r\n";
        } else if (repeatDays > 0) {
            text += "RRULE:FREQ=DAILY;INTERVAL=";
            appendNumber(text, repeatDays);
            text += "\r\n";
        }
        lineStart = text.size();
        text += "SUMMARY:";
        appendEscaped(text, summary);
        foldLast(text, lineStart);
        text += "END:VEVENT\r\n";
    } catch (...) {
        text.truncate(eventStart);
        throw;
    }
}

void EventCalendarWriter::appendEscaped(QByteArray& text, QByteArrayView value) {
    // Most texts need nothing: they go out in one piece, not an octet at a time.
    const auto first = std::find_if(value.begin(), value.end(), needsEscape);
    text.append(value.data(), first - value.begin());
    for (auto c = first; c != value.end(); ++c) {
        if (*c == '\\' || *c == ',' || *c == ';') {
            text += '\\';
            text += *c;
        } else if (*c == '\r' || *c == '\n') {
            // A CRLF pair is one line break.
            if (*c == '\r' && c + 1 != value.end() && c[1] == '\n')
                ++c;
            text += "\\n";
        } else if (isControl(*c)) {
            // No other control character may stand in a TEXT value.
            text += ' ';
        } else {
            text += *c;
        }
    }
}

void EventCalendarWriter::foldLast(QByteArray& text, qsizetype lineStart) {
    if (text.size() - lineStart <= maximumLineOctets) {
        text += "\r\n";
        return;
    }
    const QByteArray line = text.sliced(lineStart);
    text.truncate(lineStart);
    // The continuations' leading space counts towards their 75 octets; a cut never falls inside
    // a character.
    qsizetype taken = 0;
    qsizetype room = maximumLineOctets;
    while (taken < line.size()) {
        qsizetype part = std::min(room, line.size() - taken);
        while (taken + part < line.size() && part > 0 && isContinuation(line.at(taken + part)))
            --part;
        if (taken > 0)
            text += "\r\n ";
        text.append(line.constData() + taken, part);
        taken += part;
        room = maximumLineOctets - 1;
    }
    text += "\r\n";
}

} // namespace vant
