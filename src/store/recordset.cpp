#include "store/recordset.h"

#include "store/db_error.h"

namespace vant {

namespace {
constexpr int noCurrentRecord = 3021;
constexpr int unknownField = 3265;
} // namespace

Recordset::Recordset(QStringList columns, std::vector<QVariantList> rows)
    : rows_(std::move(rows)) {
    for (int i = 0; i < columns.size(); ++i)
        columns_.insert(columns.at(i).toLower(), i);
}

void Recordset::moveNext() {
    if (eof())
        throw DbError(noCurrentRecord, QStringLiteral("Nessun record corrente."));
    ++position_;
}

const QVariant& Recordset::field(const QString& column) const {
    if (eof())
        throw DbError(noCurrentRecord, QStringLiteral("Nessun record corrente."));
    const auto it = columns_.constFind(column.toLower());
    if (it == columns_.constEnd())
        throw DbError(unknownField, QStringLiteral("Campo '%1' non trovato nell'insieme.").arg(column));
    return rows_[position_].at(*it);
}

} // namespace vant
