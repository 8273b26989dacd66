#include "tools/vant-db/calendar_writer.h"

#include <algorithm>
#include <array>

namespace vant {

namespace {

const QString crlf = QStringLiteral("\r\n");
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

CalendarWriter::CalendarWriter(QString bookIdentifier, QDateTime stamp)
    : bookIdentifier_(std::move(bookIdentifier)) {
    appendEscaped(uidEnd_, (u'-' + bookIdentifier_ + QStringLiteral("@vant")).toUtf8());
    stampLine_ = "DTSTAMP:" + stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8() + "\r\n";
}

QString CalendarWriter::begin() const {
    return QStringLiteral("BEGIN:VCALENDAR") + crlf + QStringLiteral("VERSION:2.0") + crlf +
           QStringLiteral("PRODID:-//Vant//vant-db//IT") + crlf + QStringLiteral("CALSCALE:GREGORIAN") + crlf;
}

void CalendarWriter::appendEvent(const HeldEvent& event, QByteArray& text) const {
    // Checked first: an event that cannot be written leaves nothing of itself behind.
    const QDate dayAfter = event.due.addDays(1);
    const qsizetype eventStart = text.size();
    try {
        text += "BEGIN:VEVENT\r\nUID:";
        qsizetype lineStart = text.size() - 4;
        appendNumber(text, event.id);
        text += uidEnd_;
        foldLast(text, lineStart);
        text += stampLine_;
        text += "DTSTART;VALUE=DATE:";
        appendExportDate(text, event.id, event.due);
        // The day after 31 December 9999 has no four-digit year; a day's length says the same.
        if (dayAfter.year() <= 9999) {
            text += "\r\nDTEND;VALUE=DATE:";
            appendExportDate(text, event.id, dayAfter);
            text += "\r\n";
        } else {
            text += "\r\nDURATION:P1D\r\n";
        }
        if (event.repeatDays > 0) {
            text += "RRULE:FREQ=DAILY;INTERVAL=";
            appendNumber(text, event.repeatDays);
            text += "\r\n";
        }
        lineStart = text.size();
        text += "SUMMARY:";
        appendEscaped(text, event.text);
        foldLast(text, lineStart);
        text += "END:VEVENT\r\n";
    } catch (...) {
        text.truncate(eventStart);
        throw;
    }
}

QString CalendarWriter::end() const {
    return QStringLiteral("END:VCALENDAR") + crlf;
}

QString CalendarWriter::uid(qint64 eventId) const {
    return QString::number(eventId) + u'-' + bookIdentifier_ + QStringLiteral("@vant");
}

QString CalendarWriter::escapeText(const QString& text) {
    QByteArray escaped;
    appendEscaped(escaped, exportUtf8(text));
    return QString::fromUtf8(escaped);
}

QString CalendarWriter::foldLine(const QString& line) {
    QByteArray folded = exportUtf8(line);
    foldLast(folded, 0);
    return QString::fromUtf8(folded);
}

void CalendarWriter::appendEscaped(QByteArray& text, QByteArrayView value) {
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

void CalendarWriter::foldLast(QByteArray& text, qsizetype lineStart) {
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
