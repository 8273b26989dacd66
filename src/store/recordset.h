#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace vant {

// The whole result of one query, read at once and walked forward: EOF, fields by column name,
// MoveNext. Reading everything first means that writes made during the walk cannot bring rows
// back into it.
class Recordset {
public:
    Recordset() = default;
    Recordset(QStringList columns, std::vector<QVariantList> rows);

    bool eof() const { return position_ >= rows_.size(); }
    void moveNext();
    // The value of a column of the current row; throws DbError for an unknown column or at EOF.
    const QVariant& field(const QString& column) const;

    std::size_t size() const { return rows_.size(); }

private:
    QHash<QString, int> columns_;
    std::vector<QVariantList> rows_;
    std::size_t position_ = 0;
};

} // namespace vant
