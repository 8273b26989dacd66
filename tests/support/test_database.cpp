#include "support/test_database.h"

#include "store/connection.h"
#include "store/database_file.h"
#include "store/day_number.h"

#include <QFile>

namespace vant::test {

TestDatabase::TestDatabase()
    : folder_(dir_.path())
    , path_(databasePath(dir_.path())) {
    createDatabase(path_, password);
}

TestDatabase::~TestDatabase() = default;

Connection& TestDatabase::connection() const {
    if (!connection_) {
        connection_ = std::make_unique<Connection>();
        connection_->open(path_, password);
    }
    return *connection_;
}

qint64 TestDatabase::add(QDate scadenza, qint64 rip, const QString& info) {
    Connection& connection = this->connection();
    connection.execute(QStringLiteral("INSERT INTO dati (scadenza, rip, info) VALUES (?, ?, ?)"),
                       {toDayNumber(scadenza), rip, info});
    Recordset last = connection.execute(QStringLiteral("SELECT max(ID) AS id FROM dati"));
    return last.field(QStringLiteral("id")).toLongLong();
}

std::vector<StoredEvent> TestDatabase::events() const {
    Recordset rows = connection().execute(QStringLiteral("SELECT * FROM dati ORDER BY ID"));
    std::vector<StoredEvent> result;
    for (; !rows.eof(); rows.moveNext()) {
        StoredEvent event;
        event.id = rows.field(QStringLiteral("ID")).toLongLong();
        event.scadenza = fromDayNumber(rows.field(QStringLiteral("scadenza")).toLongLong());
        event.rip = rows.field(QStringLiteral("rip")).toLongLong();
        event.info = rows.field(QStringLiteral("info")).toString();
        const QVariant davi = rows.field(QStringLiteral("davi"));
        if (!davi.isNull())
            event.davi = fromDayNumber(davi.toLongLong());
        result.push_back(event);
    }
    return result;
}

std::optional<StoredEvent> TestDatabase::event(qint64 id) const {
    for (const StoredEvent& e : events())
        if (e.id == id)
            return e;
    return std::nullopt;
}

QByteArray TestDatabase::bytes() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace vant::test
