#include "tools/vant-db/calendar_writer.h"

#include <algorithm>

namespace vant {

namespace {

const QString crlf = QStringLiteral("\r\n");
constexpr int maximumLineOctets = 75;
constexpr char16_t replacementCharacter = 0xFFFD;

// The octets of one character in UTF-8; a lone surrogate goes out as the replacement character.
int utf8Octets(char32_t codePoint) {
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint < 0x10000)
        return 3;
    return 4;
}

bool isControl(QChar c) {
    return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F;
}

} // namespace

CalendarWriter::CalendarWriter(QString bookIdentifier, QDateTime stamp)
    : bookIdentifier_(std::move(bookIdentifier))
    , stamp_(stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))) {}

QString CalendarWriter::begin() const {
    return QStringLiteral("BEGIN:VCALENDAR") + crlf + QStringLiteral("VERSION:2.0") + crlf +
           QStringLiteral("PRODID:-//Vant//vant-db//IT") + crlf + QStringLiteral("CALSCALE:GREGORIAN") + crlf;
}

QString CalendarWriter::event(const Event& event) const {
    const QString noSeparator;
    QString text;
    text.reserve(320);
    // Appended piece by piece: a million events would otherwise build each line as temporaries.
    const auto line = [&text](QStringView name, QStringView value) {
        text += name;
        text += value;
        text += crlf;
    };
    line(u"BEGIN:VEVENT", {});
    text += foldLine(QStringLiteral("UID:") + escapeText(uid(event.id)));
    line(u"DTSTAMP:", stamp_);
    line(u"DTSTART;VALUE=DATE:", exportDate(event.id, event.due, noSeparator));
    const QDate dayAfter = event.due.addDays(1);
    // The day after 31 December 9999 has no four-digit year; a day's length says the same.
    if (dayAfter.year() <= 9999)
        line(u"DTEND;VALUE=DATE:", exportDate(event.id, dayAfter, noSeparator));
    else
        line(u"DURATION:P1D", {});
    if (event.repeatDays > 0)
        line(u"RRULE:FREQ=DAILY;INTERVAL=", QString::number(event.repeatDays));
    text += foldLine(QStringLiteral("SUMMARY:") + escapeText(event.text));
    line(u"END:VEVENT", {});
    return text;
}

QString CalendarWriter::end() const {
    return QStringLiteral("END:VCALENDAR") + crlf;
}

QString CalendarWriter::uid(qint64 eventId) const {
    return QString::number(eventId) + u'-' + bookIdentifier_ + QStringLiteral("@vant");
}

QString CalendarWriter::escapeText(const QString& text) {
    // Most texts need nothing: they are shared as they are, not copied a character at a time.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c != u'\\' && c != u',' && c != u';' && !isControl(c) && !c.isSurrogate();
    });
    if (plain)
        return text;
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' || c == u',' || c == u';') {
            escaped += u'\\';
            escaped += c;
        } else if (c == u'\r' || c == u'\n') {
            // A CRLF pair is one line break.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            escaped += QStringLiteral("\\n");
        } else if (isControl(c)) {
            // No other control character may stand in a TEXT value.
            escaped += u' ';
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            escaped += c;
            escaped += text.at(++i);
        } else if (c.isSurrogate()) {
            escaped += QChar(replacementCharacter);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString CalendarWriter::foldLine(const QString& line) {
    // A line that fits whatever its characters (at most 4 octets for each unit) needs no fold.
    if (line.size() * 3 <= maximumLineOctets)
        return line + crlf;
    QString folded;
    // ASCII, one octet a character: cut every 75, the continuations 74 after their space.
    if (std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        folded.reserve(line.size() + line.size() / 64 * 3 + 2);
        qsizetype taken = std::min<qsizetype>(maximumLineOctets, line.size());
        folded += QStringView(line).first(taken);
        while (taken < line.size()) {
            const qsizetype part = std::min<qsizetype>(maximumLineOctets - 1, line.size() - taken);
            folded += crlf;
            folded += u' ';
            folded += QStringView(line).mid(taken, part);
            taken += part;
        }
        folded += crlf;
        return folded;
    }
    folded.reserve(line.size() + line.size() / 64 * 3 + 2);
    int octets = 0;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const int size = c.isSurrogate() && !pair
                             ? 3
                             : utf8Octets(pair ? QChar::surrogateToUcs4(c, line.at(i + 1)) : char32_t(c.unicode()));
        if (octets + size > maximumLineOctets) {
            // The continuation's leading space counts towards its 75 octets.
            folded += crlf;
            folded += u' ';
            octets = 1;
        }
        folded += QStringView(line).mid(i, units);
        octets += size;
        i += units;
    }
    folded += crlf;
    return folded;
}

} // namespace vant
