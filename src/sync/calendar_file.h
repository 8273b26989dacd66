#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace vant {

// Why a calendar file cannot be read at all; nothing of it is taken then.
class CalendarFileError : public Error {
public:
    enum class Reason {
        Empty,      // nothing but blanks
        NotUtf8,    // bytes that are not UTF-8 (a Latin-1 file, say)
        Unreadable, // cut short, badly nested, no calendar
    };

    CalendarFileError(Reason reason, const QString& description)
        : Error(ErrorNumber::invalidValue, description)
        , reason_(reason) {}

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The layout of a calendar file, read once from start to end without holding its text: where its
// calendars' events lie, what else the calendars hold, and that the whole is well nested. An
// event's bytes are then read again from the file as they are asked for. UTF-8 with or without a
// byte order mark, or UTF-16 with one (read into memory as UTF-8); a trailing Ctrl-Z, the end of
// file of old DOS programs, is left out.
class CalendarFile {
public:
    struct Range {
        qint64 offset = 0;
        qint64 size = 0;
    };
    struct Calendar {
        // Its own content lines as they stand (CRLF), but METHOD and VERSION.
        QByteArray properties;
        QByteArray method;              // in upper case, empty when it has none
        QHash<QByteArray, Range> zones; // its VTIMEZONEs by TZID
    };
    // One VEVENT of a calendar.
    struct Event {
        Range range;
        int calendar = 0;
        // Its UID as written, unfolded; when it has none, one made from its start, text and rule,
        // the same whenever the same event is read.
        QByteArray uid;
        bool madeUid = false;
        bool isOverride = false;      // it has a RECURRENCE-ID
        bool statusCancelled = false; // STATUS:CANCELLED
        int nextOfUid = -1;           // the index of the file's next event of the same UID
    };

    // Reads the layout of the file open for reading on device, which must stay open while this
    // object is used. Throws CalendarFileError.
    explicit CalendarFile(QIODevice& device);
    ~CalendarFile();
    CalendarFile(const CalendarFile&) = delete;
    CalendarFile& operator=(const CalendarFile&) = delete;

    const std::vector<Calendar>& calendars() const { return calendars_; }
    const std::vector<Event>& events() const { return events_; }
    // The index of each UID's first event, in the order of the file.
    const std::vector<int>& firstOfEachUid() const { return firstOfUid_; }
    // The calendars' components that are neither events nor time zones, counted by name
    // (VTODO, VJOURNAL...) in the order met.
    const std::vector<std::pair<QByteArray, qint64>>& otherComponents() const { return others_; }
    // The first VTIMEZONE of that TZID in any of the file's calendars, if there is one.
    const Range* anyZone(const QByteArray& tzid) const;

    // The event's text, a made UID written into it.
    QByteArray eventText(const Event& event) const;
    QByteArray text(Range range) const;

private:
    class Scan;

    void open(QIODevice& device);

    QIODevice* device_ = nullptr;
    std::unique_ptr<QIODevice> decoded_; // the file's text as UTF-8, when the file is not
    std::vector<Calendar> calendars_;
    std::vector<Event> events_;
    std::vector<int> firstOfUid_;
    std::vector<std::pair<QByteArray, qint64>> others_;
    QHash<QByteArray, std::pair<int, Range>> anyZones_;
};

} // namespace vant
