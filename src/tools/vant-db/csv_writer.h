#pragma once

#include "tools/vant-db/export_format.h"

namespace vant {

// Events as a CSV file (RFC 4180): a header, then one record per event with the columns of the
// book (dates as yyyy-mm-dd, the last move empty when there is none), CRLF line ends.
class CsvWriter final : public ExportFormat {
public:
    QString begin() const override;
    QString event(const Event& event) const override;
    QString end() const override { return {}; }

    // A field as written: quoted, its quotes doubled, when it holds a comma, a quote or a line break.
    static QString field(const QString& value);
};

} // namespace vant
