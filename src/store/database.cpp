#include "store/database.h"

#include "core/error.h"

#include <sqlcipher/sqlite3.h>

namespace vant {

namespace {

QString describe(int code, sqlite3* db) {
    const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("Password non valida o file non riconosciuto come database (%1).").arg(text);
    case SQLITE_CANTOPEN:
        return QStringLiteral("Impossibile aprire il file di database (%1).").arg(text);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Il file di database è bloccato da un altro programma (%1).").arg(text);
    default:
        return text;
    }
}

[[noreturn]] void fail(int code, sqlite3* db) {
    throw Error(code, describe(code, db));
}

sqlite3* checkedOpen(sqlite3* db) {
    if (!db)
        throw Error(SQLITE_MISUSE, QStringLiteral("La connessione al database è chiusa."));
    return db;
}

} // namespace

Database::~Database() {
    close();
}

void Database::open(const QString& path, const QString& password, std::chrono::milliseconds lockWait, Access access) {
    openWithFlags(path, password, access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, lockWait);
    try {
        // The key is only checked when the first page is read. An empty file would pass as a new,
        // unencrypted database: it is no database of ours.
        Statement pages = prepare("PRAGMA page_count");
        if (!pages.step() || pages.integer(0) == 0)
            throw Error(SQLITE_NOTADB, describe(SQLITE_NOTADB, nullptr));
    } catch (...) {
        close();
        throw;
    }
}

void Database::create(const QString& path, const QString& password) {
    openWithFlags(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, defaultLockWait);
}

void Database::openWithFlags(const QString& path, const QString& password, int flags,
                             std::chrono::milliseconds lockWait) {
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString description = describe(rc, db);
        sqlite3_close(db);
        throw Error(rc, description);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(db_, key.constData(), static_cast<int>(key.size())) != SQLITE_OK) {
        const int code = sqlite3_errcode(db_);
        const QString description = describe(code, db_);
        close();
        throw Error(code, description);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(lockWait.count()));
    // Each page is decrypted when it is read: a cache that holds the indexes of a large book keeps
    // counting and paging through its lists fast.
    sqlite3_exec(db_, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
}

void Database::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Statement Database::prepare(const char* sql) const {
    return Statement(checkedOpen(db_), sql);
}

void Database::execute(const char* sql) const {
    prepare(sql).run();
}

qint64 Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(checkedOpen(db_));
}

Statement::Statement(sqlite3* db, const char* sql)
    : db_(db) {
    const char* tail = nullptr;
    if (const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement_, &tail); rc != SQLITE_OK)
        vant::fail(rc, db_);
    if (!statement_)
        throw Error(SQLITE_MISUSE, QStringLiteral("Istruzione SQL vuota."));
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_)
    , statement_(other.statement_) {
    other.statement_ = nullptr;
}

void Statement::fail(int code) const {
    vant::fail(code, db_);
}

Statement& Statement::bind(int position, qint64 value) {
    if (const int rc = sqlite3_bind_int64(statement_, position, value); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement& Statement::bind(int position, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (const int rc =
            sqlite3_bind_text(statement_, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement& Statement::bindNull(int position) {
    if (const int rc = sqlite3_bind_null(statement_, position); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error code of sqlite3_step is the generic one; the connection has the precise one.
    sqlite3_reset(statement_);
    fail(sqlite3_extended_errcode(db_));
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(statement_);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

QString Statement::text(int column) const {
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(utf8, sqlite3_column_bytes(statement_, column));
}

Transaction::Transaction(const Database& database)
    : database_(database) {
    database_.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            database_.execute("ROLLBACK");
        } catch (const Error&) {
            // The failure that brought us here is the one to report.
        }
    }
}

void Transaction::commit() {
    database_.execute("COMMIT");
    done_ = true;
}

} // namespace vant
