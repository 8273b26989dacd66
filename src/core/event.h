#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace vant {

// One event of the book: a due date, a repeat interval in days (0 for none) and a text.
struct Event {
    qint64 id = 0; // given by the store; 0 for an event not stored yet
    QDate due;
    qint64 repeatDays = 0;
    QString text;
    std::optional<QDate> lastMoved; // the day the roll-forward last moved it

    // The day the event falls due again.
    QDate nextRepetition() const { return due.addDays(repeatDays); }

    friend bool operator==(const Event&, const Event&) = default;
};

} // namespace vant
