#pragma once

#include "tools/vant-db/export_format.h"

#include <QDateTime>

namespace vant {

// Events as an iCalendar file (RFC 5545) that common calendars accept: one all-day VEVENT per
// event, repeated every interval days when it has one. Lines end in CRLF and are folded at 75
// octets without splitting a character.
class CalendarWriter final : public ExportFormat {
public:
    // bookIdentifier makes each UID unique to its book; stamp is the DTSTAMP of every event.
    CalendarWriter(QString bookIdentifier, QDateTime stamp);

    QString begin() const override;
    QString event(const Event& event) const override;
    QString end() const override;

    // An event's UID, which stays the same however the event is edited.
    QString uid(qint64 eventId) const;
    // A TEXT value with its backslashes, commas, semicolons and line breaks escaped.
    static QString escapeText(const QString& text);
    // One content line as it is written: folded, each physical line ending in CRLF.
    static QString foldLine(const QString& line);

private:
    QString bookIdentifier_;
    QString stamp_;
};

} // namespace vant
