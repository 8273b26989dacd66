#pragma once

#include "core/calendar_repeat.h"
#include "tools/vant-db/export_format.h"

#include <QHash>

namespace vant {

// Events as a CSV file (RFC 4180): a header, then one record per event with the columns of the
// book (dates as yyyy-mm-dd, the last move empty when there is none, the text as literalText),
// CRLF line ends.
// After the book's columns come the unit of the interval (gg, mesi, anni) and its count: the
// days of rip for gg, the months or years of a rule that repeats by them.
class CsvWriter final : public ExportFormat {
public:
    // An event in repeats (by ID) repeats by months or years.
    explicit CsvWriter(QHash<qint64, CalendarRepeat> repeats = {})
        : repeats_(std::move(repeats)) {}

    QString begin() const override;
    void check(const HeldEvent& event) const override;
    void appendEvent(const HeldEvent& event, QByteArrayView calendarUid, QByteArray& text) const override;
    QString end() const override { return {}; }

    // A field as written: quoted, its quotes doubled, when it holds a comma, a quote or a line break.
    static QString field(const QString& value);
    // A text that a spreadsheet would run as a formula (it begins with =, +, -, @, a tab or a
    // carriage return) with an apostrophe before it, which spreadsheets show as text and hide; so
    // that one is taken off when the file is read back, a text that begins with an apostrophe gets
    // one more.
    static QString literalText(const QString& text);

private:
    QHash<qint64, CalendarRepeat> repeats_;
};

} // namespace vant
