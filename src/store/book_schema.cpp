#include "store/book_schema.h"

namespace vant {

namespace {

QByteArray tableStatement() {
    QByteArrayList definitions;
    for (const BookColumn& column : BookSchema::columns) {
        QByteArray definition = QByteArray(" ") + column.name + ' ' + column.type;
        if (column.primaryKey)
            definition += " PRIMARY KEY AUTOINCREMENT";
        if (column.notNull)
            definition += " NOT NULL";
        if (column.defaultValue)
            definition += QByteArray(" DEFAULT ") + column.defaultValue;
        definitions << definition;
    }
    return "CREATE TABLE dati (" + definitions.join(',') + ')';
}

} // namespace

QByteArray BookSchema::indexStatement(const BookIndex& index) {
    QByteArray statement = QByteArray("CREATE INDEX ") + index.name + " ON dati(" + index.expression + ')';
    if (index.where)
        statement += QByteArray(" WHERE ") + index.where;
    return statement;
}

QByteArrayList BookSchema::statements() {
    QByteArrayList all{tableStatement()};
    for (const BookIndex& index : indexes)
        all << indexStatement(index);
    for (const BookIndex& index : optionalIndexes)
        all << indexStatement(index);
    all << "PRAGMA user_version = " + QByteArray::number(version);
    return all;
}

} // namespace vant
