#pragma once

#include "core/calendar_repeat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vant {

// Events of the book in iCalendar (RFC 5545) as common calendars accept them, the same bytes for
// the calendar export and for the resources the sync uploads: one all-day VEVENT per event,
// repeated every interval days when it has one. Lines end in CRLF and are folded at 75 octets
// without splitting a character.
class EventCalendarWriter {
public:
    // stamp is the DTSTAMP of every event.
    explicit EventCalendarWriter(const QDateTime& stamp);

    // The UID of an event born in the book, the same in the export and on the server however the
    // event is edited: its ID and the book's random identifier.
    static QString bookEventUid(qint64 eventId, const QString& bookIdentifier);

    // What comes before the first event and after the last.
    static QByteArray calendarBegin();
    static QByteArray calendarEnd();

    // Appends one event. Its UID is uidStart followed by uidEnd, both UTF-8 already escaped as
    // appendEscaped does (two pieces, escaped once, so that the export makes no string of each of
    // a million UIDs); the summary is UTF-8, escaped here. The due date's year is one of 1 to 9999.
    // Whatever is thrown leaves nothing of the event in text. An event with a calendar rule repeats
    // by it, not by its days.
    void appendEvent(QByteArray& text, QByteArrayView uidStart, QByteArrayView uidEnd, QDate due, qint64 repeatDays,
                     QByteArrayView summary, const std::optional<CalendarRepeat>& calendar = std::nullopt) const;

    // A TEXT value with its backslashes, commas, semicolons and line breaks escaped, appended to
    // text (UTF-8, a lone surrogate already made the replacement character).
    static void appendEscaped(QByteArray& text, QByteArrayView value);
    // Folds the line that begins at lineStart and runs to the end of text, and ends it.
    static void foldLast(QByteArray& text, qsizetype lineStart);

private:
    QByteArray stampLine_;
};

} // namespace vant
