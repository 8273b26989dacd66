#include "tools/vant-db/calendar_writer.h"

#include <charconv>

namespace vant {

CalendarWriter::CalendarWriter(QString bookIdentifier, QDateTime stamp, QHash<qint64, CalendarRepeat> repeats)
    : bookIdentifier_(std::move(bookIdentifier))
    , repeats_(std::move(repeats))
    , writer_(stamp) {
    // What follows the ID's one digit in the UID of event 0.
    EventCalendarWriter::appendEscaped(uidEnd_, EventCalendarWriter::bookEventUid(0, bookIdentifier_).mid(1).toUtf8());
}

QString CalendarWriter::begin() const {
    return QString::fromUtf8(EventCalendarWriter::calendarBegin());
}

void CalendarWriter::check(const HeldEvent& event) const {
    checkExportDate(event.id, event.due);
}

void CalendarWriter::appendEvent(const HeldEvent& event, QByteArrayView calendarUid, QByteArray& text) const {
    // Checked first: an event that cannot be written leaves nothing of itself behind.
    check(event);
    const auto rule = repeats_.constFind(event.id);
    const std::optional<CalendarRepeat> calendar =
        rule == repeats_.constEnd() ? std::nullopt : std::optional<CalendarRepeat>(*rule);
    if (!calendarUid.isEmpty()) {
        escapedUid_.clear();
        EventCalendarWriter::appendEscaped(escapedUid_, calendarUid);
        writer_.appendEvent(text, escapedUid_, {}, event.due, event.repeatDays, event.text, calendar);
        return;
    }
    // The ID's digits on the stack, which need no escape: no string is made for each UID.
    char digits[24];
    const char* digitsEnd = std::to_chars(digits, digits + sizeof digits, event.id).ptr;
    writer_.appendEvent(text, QByteArrayView(digits, digitsEnd - digits), uidEnd_, event.due, event.repeatDays,
                        event.text, calendar);
}

QString CalendarWriter::end() const {
    return QString::fromUtf8(EventCalendarWriter::calendarEnd());
}

QString CalendarWriter::uid(qint64 eventId) const {
    return EventCalendarWriter::bookEventUid(eventId, bookIdentifier_);
}

QString CalendarWriter::escapeText(const QString& text) {
    QByteArray escaped;
    EventCalendarWriter::appendEscaped(escaped, exportUtf8(text));
    return QString::fromUtf8(escaped);
}

QString CalendarWriter::foldLine(const QString& line) {
    QByteArray folded = exportUtf8(line);
    EventCalendarWriter::foldLast(folded, 0);
    return QString::fromUtf8(folded);
}

} // namespace vant
