#pragma once

#include "store/held_events.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vant {

// An event as an export sets it aside while it sorts the book: its fields and its calendar UID in
// a few bytes, its text in valid UTF-8.
struct ExportRecord {
    HeldEvent event;
    QByteArrayView calendarUid;

    // Appends the record's bytes to bytes.
    static void append(QByteArray& bytes, const HeldEvent& event, QByteArrayView calendarUid);
    // The record that append wrote; its views point into bytes.
    static ExportRecord read(QByteArrayView bytes);
};

} // namespace vant
