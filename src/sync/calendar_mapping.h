#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace vant {

// What the book shows of one event of a calendar (a VEVENT and the overridden occurrences that
// share its UID).
struct CalendarEvent {
    // How its repetition reads in the book.
    enum class Rule {
        None,   // no RRULE (RDATE alone counts as Other)
        InDays, // FREQ=DAILY;INTERVAL=n, or FREQ=WEEKLY;INTERVAL=k with no BYDAY but the start's weekday
        Other,  // any other rule, COUNT or UNTIL, EXDATE, overridden occurrences: interval 0 in the book
    };

    QString uid;
    // The start's date (a date-time DTSTART gives its date in this machine's time zone); for a
    // repeating event its next occurrence on or after the day asked for, or its last one when
    // none is left.
    QDate due;
    qint64 repeatDays = 0; // n or 7k for InDays, else 0
    // SUMMARY as the server wrote it (readShownProperties): bare commas and semicolons and spaces
    // at both ends belong to it.
    QString text;
    Rule rule = Rule::None;
    // Of the bytes of what the book shows (ShownProperties::fingerprint).
    quint64 fingerprint = 0;
};

// Reads the one event of a calendar object resource as a server sends it. Occurrences are taken
// on or after onOrAfter. None when the resource holds no VEVENT (a to-do or a journal), which the
// sync leaves alone. Throws SyncFailure (UnreadableAnswer) on a body that is not a whole
// iCalendar object: cut short, no VCALENDAR, no UID, a DTSTART that does not read.
std::optional<CalendarEvent> readCalendarResource(QByteArrayView body, QDate onOrAfter);

// What a calendar file (as import-ics reads one) holds besides the events it gives.
struct CalendarFileReport {
    struct Skipped {
        QString uid;
        QString reason;
    };
    // Events that stayed out and why, in the order met: a date or rule that does not read, a
    // second event of a UID without RECURRENCE-ID.
    std::vector<Skipped> skipped;
    // The UIDs of the cancelled events (STATUS:CANCELLED, or in a calendar of METHOD:CANCEL).
    QStringList cancelled;
    // The components that are no events (to-dos, journal entries...), counted by what they are.
    std::vector<std::pair<QString, qint64>> otherComponents;
};
// One event of a calendar file with its own component, as a server would hold it: one VCALENDAR
// around the VEVENT, its overrides and the VTIMEZONEs they use, its SUMMARY as the book takes it.
struct CalendarFileEvent {
    CalendarEvent event;
    QByteArray component;
    bool madeUid = false; // the file gave it none: it has one made from its start, text and rule
};

// Reads every calendar of the file open on device one event at a time, without holding the file,
// and hands each event to take in the order of the file. Throws CalendarFileError when the file
// is not whole (cut short, no END:VCALENDAR), empty, or not UTF-8 (or UTF-16 with its byte order
// mark); then take has not been called.
CalendarFileReport readCalendarFile(QIODevice& device, QDate onOrAfter,
                                    const std::function<void(CalendarFileEvent&&)>& take);

// The same of a file's bytes, every event held.
struct CalendarFileEvents : CalendarFileReport {
    std::vector<std::pair<CalendarEvent, QByteArray>> events;
};
CalendarFileEvents readCalendarFile(QByteArrayView file, QDate onOrAfter);

// What an edit in the book changed of an event, to be written into the server's copy.
struct EventEdit {
    std::optional<QString> text; // a new SUMMARY, written as textAsSent holds it
    // The day that DTSTART is to fall on here: it moves by whole days, keeping its type, time and
    // zone, and DTEND with it.
    std::optional<QDate> start;
    // A new interval: 0 removes the RRULE, n > 0 makes it FREQ=DAILY;INTERVAL=n. Only for events
    // whose rule is None or InDays.
    std::optional<qint64> repeatDays;
    // The time of the edit: DTSTAMP and LAST-MODIFIED (RFC 5545: the last revision, in an object
    // without METHOD).
    QDateTime stamp;
};

// The server's resource with the edit made in place: every other property and component (alarms,
// descriptions, places, categories, unknown properties, time zones) stays as it was, but SEQUENCE,
// which grows by one when the start or the rule changes (RFC 5546), so that other clients take the
// move.
QByteArray editCalendarResource(QByteArrayView body, const EventEdit& edit);

// A resource for an event born in the book, written as the calendar export writes it: one
// all-day VEVENT, RRULE:FREQ=DAILY;INTERVAL=n for an interval above 0.
QByteArray newCalendarResource(const QString& uid, QDate due, qint64 repeatDays, const QString& text,
                               const QDateTime& stamp);

} // namespace vant
