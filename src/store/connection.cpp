#include "store/connection.h"

#include "store/db_error.h"
#include "store/jet_dialect.h"

#include <sqlcipher/sqlite3.h>

namespace vant {

namespace {

QString describe(int code, sqlite3* db) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("Password non valida o file non riconosciuto come database (%1).")
            .arg(QString::fromUtf8(text));
    case SQLITE_CANTOPEN:
        return QStringLiteral("Impossibile aprire il file di database (%1).").arg(QString::fromUtf8(text));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Il file di database è bloccato da un altro programma (%1).")
            .arg(QString::fromUtf8(text));
    default:
        return QString::fromUtf8(text);
    }
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    }
}

} // namespace

Connection::~Connection() {
    close();
}

void Connection::open(const QString& path, const QString& password, std::chrono::milliseconds lockWait) {
    openWithFlags(path, password, SQLITE_OPEN_READWRITE, lockWait);
    try {
        // The key is only checked when the first page is read. An empty file would pass as a new,
        // unencrypted database: it is no database of ours.
        if (execute(QStringLiteral("PRAGMA page_count")).field(QStringLiteral("page_count")).toLongLong() == 0)
            throw DbError(SQLITE_NOTADB, describe(SQLITE_NOTADB, nullptr));
    } catch (...) {
        close();
        throw;
    }
}

void Connection::create(const QString& path, const QString& password) {
    openWithFlags(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, defaultLockWait);
}

void Connection::openWithFlags(const QString& path, const QString& password, int flags,
                               std::chrono::milliseconds lockWait) {
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString description = describe(rc, db);
        sqlite3_close(db);
        throw DbError(rc, description);
    }
    db_ = db;
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(db_, key.constData(), key.size()) != SQLITE_OK) {
        const int code = sqlite3_errcode(db_);
        const QString description = describe(code, db_);
        close();
        throw DbError(code, description);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(lockWait.count()));
    // Each page is decrypted when read: a cache that holds a large table keeps full-list views fast.
    sqlite3_exec(db_, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    sqlite3_extended_result_codes(db_, 1);
}

void Connection::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Connection::fail(int code) const {
    throw DbError(code, describe(code, db_));
}

Recordset Connection::execute(const QString& statement, const QVariantList& parameters) {
    if (!db_)
        throw DbError(SQLITE_MISUSE, QStringLiteral("La connessione al database è chiusa."));
    const QByteArray text = translateJetDates(statement).toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (const int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &raw, &tail);
        rc != SQLITE_OK)
        fail(rc);
    StatementHandle prepared(raw);
    if (!prepared)
        return {};
    if (tail && *tail != '\0' && !QByteArray(tail).trimmed().isEmpty())
        throw DbError(SQLITE_ERROR, QStringLiteral("Caratteri trovati dopo la fine dell'istruzione SQL."));

    if (parameters.size() != sqlite3_bind_parameter_count(raw))
        throw DbError(SQLITE_RANGE, QStringLiteral("Numero di parametri errato."));
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& value = parameters.at(i);
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(raw, i + 1);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(raw, i + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(raw, i + 1, value.toDouble());
        } else {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok)
                throw DbError(error_number::invalidValue, QStringLiteral("Tipo di dati non corrispondente."));
            rc = sqlite3_bind_int64(raw, i + 1, number);
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }

    const int columnCount = sqlite3_column_count(raw);
    QStringList columns;
    for (int c = 0; c < columnCount; ++c)
        columns << QString::fromUtf8(sqlite3_column_name(raw, c));
    std::vector<QVariantList> rows;
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc);
        QVariantList row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c)
            row << columnValue(raw, c);
        rows.push_back(std::move(row));
    }
    return Recordset(std::move(columns), std::move(rows));
}

void Connection::begin() {
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}
void Connection::commit() {
    execute(QStringLiteral("COMMIT"));
}
void Connection::rollback() {
    execute(QStringLiteral("ROLLBACK"));
}

Transaction::Transaction(Connection& connection)
    : connection_(connection) {
    connection_.begin();
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            connection_.rollback();
        } catch (const DbError&) {
            // The failure that brought us here is the one to report.
        }
    }
}

void Transaction::commit() {
    connection_.commit();
    done_ = true;
}

} // namespace vant
