#pragma once

#include "core/event.h"
#include "core/export_text.h"
#include "store/held_events.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace vant {

// The text of a file that lists events one after another: what comes before the first, each
// event's own text (in UTF-8), and what comes after the last. Each piece is written out as soon as
// it is made, so a long list is never held whole as text.
class ExportFormat {
public:
    virtual ~ExportFormat() = default;
    virtual QString begin() const = 0;
    // Throws Error for an event that the format cannot hold, as appendEvent would.
    virtual void check(const HeldEvent& event) const = 0;
    // Appends an event's text to text; calendarUid, when not empty, is the UID that the sync keeps
    // for it. Throws Error for an event that the format cannot hold, leaving text as it was.
    virtual void appendEvent(const HeldEvent& event, QByteArrayView calendarUid, QByteArray& text) const = 0;
    virtual QString end() const = 0;

    // One event's text alone.
    QString event(const Event& event) const;
};

} // namespace vant
