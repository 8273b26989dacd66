#pragma once

#include <QByteArrayView>
#include <QString>

namespace vant {

// What the book shows of a calendar object resource, read from its bytes as the server wrote them
// rather than as a parser writes them again: many programs put bare commas and semicolons into a
// text, and spaces at its ends belong to it.
struct ShownProperties {
    // The event's SUMMARY with its escapes undone (\\ \, \; \n, and \: as a colon), every other
    // byte as it stands (a bare comma or semicolon, an unknown escape, spaces at both ends), as
    // textAsSent holds it.
    QString summary;
    // Of the bytes of every property that the book's date, interval and text come from (the
    // event's SUMMARY, DTSTART, RRULE, RDATE, EXDATE; its overrides' RECURRENCE-ID, DTSTART,
    // STATUS): two resources with the same fingerprint show the book the same event.
    quint64 fingerprint = 0;
};

// The body's one event as readCalendarResource picks it: the first VEVENT's UID, its component
// without RECURRENCE-ID (or the first when there is none), and the overrides of that UID. The body
// is one that readCalendarResource took.
ShownProperties readShownProperties(QByteArrayView body);

// A text as a calendar resource holds it once written: line breaks as LF, every other control
// character but the tab as a space. Texts are compared, and sent, in this form.
QString textAsSent(const QString& text);

} // namespace vant
