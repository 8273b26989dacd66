#pragma once

#include "core/event.h"

#include <QDate>
#include <QString>

namespace vant {

// The text of a file that lists events one after another: what comes before the first, each
// event's own text, and what comes after the last. Each piece is written out as soon as it is
// made, so a long list is never held whole.
class ExportFormat {
public:
    virtual ~ExportFormat() = default;
    virtual QString begin() const = 0;
    // Throws Error for an event that the format cannot hold.
    virtual QString event(const Event& event) const = 0;
    virtual QString end() const = 0;
};

// A date of an event in four-digit year, month and day, joined by separator. Throws Error for a
// year outside 1 to 9999, which neither format can hold.
QString exportDate(qint64 eventId, QDate date, const QString& separator);

} // namespace vant
