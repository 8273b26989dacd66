#pragma once

#include "tools/vant-db/export_format.h"

#include <QByteArrayView>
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
    void appendEvent(const HeldEvent& event, QByteArray& text) const override;
    QString end() const override;

    // An event's UID, which stays the same however the event is edited.
    QString uid(qint64 eventId) const;
    // A TEXT value with its backslashes, commas, semicolons and line breaks escaped.
    static QString escapeText(const QString& text);
    // One content line as it is written: folded, each physical line ending in CRLF.
    static QString foldLine(const QString& line);

private:
    // The same two on UTF-8, appended to text: a lone surrogate was already made the replacement
    // character by the conversion.
    static void appendEscaped(QByteArray& text, QByteArrayView value);
    // Folds the line that begins at lineStart and runs to the end of text, and ends it.
    static void foldLast(QByteArray& text, qsizetype lineStart);

    QString bookIdentifier_;
    // After an event's ID in its UID, escaped.
    QByteArray uidEnd_;
    QByteArray stampLine_;
};

} // namespace vant
