#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace vant {

// One row of the table dati of a legacy file as the file holds it: a value the row leaves empty is
// nothing. Dates are day numbers.
struct LegacyRow {
    std::optional<qint64> id;
    std::optional<qint64> dueDay;
    std::optional<qint64> repeatDays;
    // libmdb reads an empty text and a missing one alike.
    QString text;
    std::optional<qint64> lastMovedDay;

    friend bool operator==(const LegacyRow&, const LegacyRow&) = default;
};

// The day of a Jet date value. A date before day 0 keeps its time of day as a positive fraction, so
// the day is the value truncated toward zero. Nothing for a value that is no date of the years 100
// to 9999, the dates Jet can hold.
std::optional<qint64> jetDay(double value);

// Every row of the table dati of a Jet 3 or Jet 4 file (.mdb), in the file's order, read over
// libmdb; the columns ID, scadenza, rip, info and davi are found by name. Throws Error, with a
// description in Italian, when the file is missing or unreadable, is no Jet file, lacks the table
// or a column, or holds a value that is no event's. libmdb does not check a Jet database password.
std::vector<LegacyRow> readLegacyBook(const QString& path);

} // namespace vant
