#pragma once

#include "sync/event_calendar_writer.h"
#include "tools/vant-db/export_format.h"

#include <QByteArrayView>
#include <QDateTime>

namespace vant {

// Events as an iCalendar file (RFC 5545) that common calendars accept, written event by event as
// the sync writes each one it uploads (EventCalendarWriter).
class CalendarWriter final : public ExportFormat {
public:
    // bookIdentifier makes each UID unique to its book; stamp is the DTSTAMP of every event. An
    // event with a calendar UID of the sync's (those of a calendar server, of a conflict copy) is
    // written with that one.
    // An event in repeats (by ID) repeats by months or years.
    CalendarWriter(QString bookIdentifier, QDateTime stamp, QHash<qint64, CalendarRepeat> repeats = {});

    QString begin() const override;
    void check(const HeldEvent& event) const override;
    void appendEvent(const HeldEvent& event, QByteArrayView calendarUid, QByteArray& text) const override;
    QString end() const override;

    // An event's UID, which stays the same however the event is edited.
    QString uid(qint64 eventId) const;
    // A TEXT value with its backslashes, commas, semicolons and line breaks escaped.
    static QString escapeText(const QString& text);
    // One content line as it is written: folded, each physical line ending in CRLF.
    static QString foldLine(const QString& line);

private:
    QString bookIdentifier_;
    // After an event's ID in its UID, escaped.
    QByteArray uidEnd_;
    QHash<qint64, CalendarRepeat> repeats_;
    EventCalendarWriter writer_;
    // The last calendar UID of the sync's, escaped: room kept from one event to the next.
    mutable QByteArray escapedUid_;
};

} // namespace vant
