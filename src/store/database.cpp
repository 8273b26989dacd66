#include "store/database.h"

#include "core/error.h"
#include "store/file_kind.h"
#include "store/search_index.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vant {

namespace {

// Where a failure came from: opening the file itself, or a statement on a file already open.
enum class Stage { OpeningFile, Working };

// What each engine failure means for the user and for the program; see Error::Kind.
Error::Kind kindOf(int code, Stage stage) {
    switch (code) {
    case SQLITE_READONLY_ROLLBACK: // a crashed change that cannot be undone: nothing reads
    case SQLITE_READONLY_DBMOVED:  // the file was moved or deleted under the program
    case SQLITE_IOERR_NOMEM:
        return Error::Kind::Fatal;
    case SQLITE_IOERR_DIR_FSYNC:
        // The folder is synced after the journal is gone, which is the commit itself.
        return stage == Stage::Working ? Error::Kind::Unconfirmed : Error::Kind::Passing;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_TOOBIG:
        return Error::Kind::Passing;
    case SQLITE_CANTOPEN:
        // Once the book is open this is the journal beside it, which a write makes first.
        return stage == Stage::Working ? Error::Kind::Passing : Error::Kind::Fatal;
    default:
        return Error::Kind::Fatal;
    }
}

// What happened and what the user can do, with the engine's own words after it.
QString explanation(int code, Stage stage) {
    switch (code) {
    case SQLITE_READONLY_ROLLBACK:
        return QStringLiteral("Il file di database contiene una modifica interrotta da un arresto improvviso, che va "
                              "annullata prima di leggerlo, ma il file non si può scrivere. Aprirlo con il permesso "
                              "di scrittura sul file e sulla sua cartella perché venga riparato");
    case SQLITE_READONLY_DBMOVED:
        return QStringLiteral("Il file di database è stato spostato, rinominato o eliminato mentre il programma lo "
                              "usava: la modifica non è stata salvata. Chiudere il programma e rimettere il file al "
                              "suo posto");
    case SQLITE_IOERR_NOMEM:
        return QStringLiteral("Memoria esaurita: l'operazione non è stata eseguita");
    case SQLITE_IOERR_DIR_FSYNC:
        if (stage == Stage::Working)
            return QStringLiteral("La modifica è nel file di database, ma il disco non ha confermato la scrittura: "
                                  "un'interruzione di corrente potrebbe ancora annullarla. Controllare il disco");
        break;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("Password non valida o file non riconosciuto come database: la password non apre il "
                              "file, oppure il file non è un database di Vant o è danneggiato all'inizio. Controllare "
                              "la password e il file");
    case SQLITE_CORRUPT:
        return QStringLiteral("Il file di database è danneggiato e non si può leggere per intero. Chiudere il "
                              "programma e ripristinare una copia di sicurezza del file");
    case SQLITE_CANTOPEN:
        if (stage == Stage::OpeningFile)
            return QStringLiteral("Impossibile aprire il file di database: non esiste, non si può leggere o non è un "
                                  "file. Controllare che il file sia al suo posto e leggibile");
        return QStringLiteral("Impossibile creare il file di appoggio (journal) accanto al file di database, di "
                              "solito perché la cartella non si può scrivere: la modifica non è stata salvata e il "
                              "database è rimasto com'era. Dare il permesso di scrittura sulla cartella e riprovare");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Il file di database è bloccato da un altro programma che lo sta usando: l'operazione "
                              "non è stata eseguita e il database è rimasto com'era. Riprovare quando l'altro "
                              "programma ha finito");
    case SQLITE_READONLY:
        return QStringLiteral("Il file di database è in sola lettura: la modifica non è stata salvata e il database "
                              "è rimasto com'era. Per modificarlo occorre il permesso di scrittura sul file e sulla "
                              "sua cartella");
    case SQLITE_FULL:
        return QStringLiteral("Il disco è pieno, o il file di database ha raggiunto la dimensione massima: la "
                              "modifica non è stata salvata e il database è rimasto com'era. Liberare spazio sul "
                              "disco e riprovare");
    case SQLITE_IOERR:
        return QStringLiteral("Errore del disco durante la lettura o la scrittura del file di database: l'operazione "
                              "non è riuscita e il database è rimasto com'era. Controllare il disco, o la rete se il "
                              "file è su un altro computer, e riprovare");
    case SQLITE_ERROR:
        // The program's statements are fixed: one that the engine rejects names a table or a
        // column that this file does not have.
        return QStringLiteral("Il file di database non ha la struttura di un database di Vant (manca una tabella o "
                              "una colonna): è di un altro programma o è stato modificato. Controllarlo con "
                              "\"vant-db check\"");
    case SQLITE_TOOBIG:
        return QStringLiteral("Il testo è troppo lungo per il database: la modifica non è stata salvata. Accorciarlo "
                              "e riprovare");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Il database ha rifiutato un valore che non rispetta le regole della sua tabella: la "
                              "modifica non è stata salvata");
    case SQLITE_NOMEM:
        return QStringLiteral("Memoria esaurita: l'operazione non è stata eseguita");
    case SQLITE_PERM:
        return QStringLiteral("Il sistema non concede l'accesso al file di database");
    default:
        return QStringLiteral("Errore interno del motore del database: l'operazione non è stata eseguita");
    }
}

// The journal of a change is named after the book with "-journal" added: a book's name may fit
// the file system while its journal's does not.
bool journalNameTooLong(const QByteArray& path) {
    if (path.isEmpty())
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const long longest = ::pathconf(folder.constData(), _PC_NAME_MAX);
    const qsizetype name = path.size() - slash - 1 + qsizetype(std::strlen("-journal"));
    return longest > 0 && name > longest;
}

bool journalNameTooLong(sqlite3* db) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return file && journalNameTooLong(QByteArray(file));
}

const QString journalNameTooLongText =
    QStringLiteral("Il nome del file di database è troppo lungo: il file di appoggio (journal) che ogni "
                   "modifica crea accanto ad esso, con lo stesso nome seguito da \"-journal\", supera la "
                   "lunghezza massima di un nome di file. La modifica non è stata salvata e il database è "
                   "rimasto com'era. Dare al file un nome più corto");

Error engineError(int code, sqlite3* db, Stage stage) {
    const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    QString why = explanation(code, stage);
    // The engine fails to make the journal, or even to look for one, when its name is too long.
    if (((code & 0xff) == SQLITE_CANTOPEN || (code & 0xff) == SQLITE_IOERR) && journalNameTooLong(db))
        why = journalNameTooLongText;
    return Error(code, QStringLiteral("%1 (%2).").arg(why, text), kindOf(code, stage));
}

[[noreturn]] void fail(int code, sqlite3* db) {
    throw engineError(code, db, Stage::Working);
}

// The engine would wait for ever on a FIFO for a writer, or read a device without end: it is
// handed only what it refuses or reads at once. A missing file is left to its own message.
void refuseSpecialFile(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || isReadableAtOnce(status.st_mode))
        return;
    throw Error(SQLITE_CANTOPEN, QStringLiteral("Il file di database non è un file normale ma %1: non viene aperto, "
                                                "perché la lettura resterebbe in attesa. Indicare il file del "
                                                "database.")
                                     .arg(fileKindText(status.st_mode)));
}

sqlite3* checkedOpen(sqlite3* db) {
    if (!db)
        throw Error(SQLITE_MISUSE, QStringLiteral("La connessione al database è chiusa."));
    return db;
}

} // namespace

QString explainEngineFailure(int code) {
    return explanation(code, Stage::Working);
}

Database::~Database() {
    close();
}

void Database::open(const QString& path, const QString& password, const OpenOptions& options) {
    const bool readOnly = options.access == OpenOptions::Access::ReadOnly;
    refuseSpecialFile(path);
    try {
        openToRead(path, password, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, options);
    } catch (const Error& failure) {
        // A change that a crash cut short left its journal, which must be rolled back before
        // anything reads the book, and a read-only connection cannot. One that can write does it,
        // as the program's own would at its next read; the engine does it under its exclusive
        // lock, and only when no other connection is in the middle of a change.
        if (failure.number() != SQLITE_READONLY_ROLLBACK || !readOnly ||
            OpenOptions::accessFor(path) != OpenOptions::Access::ReadWrite)
            throw;
        openToRead(path, password, SQLITE_OPEN_READWRITE, options);
        close();
        openToRead(path, password, SQLITE_OPEN_READONLY, options);
    }
    // Each connection that can write keeps the full-text index with its own writes.
    if (!isReadOnly()) {
        try {
            SearchIndex::keepOn(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

void Database::openToRead(const QString& path, const QString& password, int flags, const OpenOptions& options) {
    openWithFlags(path, password, flags, options.lockWait, options.vfs);
    try {
        // The key is only checked when the first page is read. An empty file would pass as a new,
        // unencrypted database: it is no database of ours.
        Statement pages = prepare("PRAGMA page_count");
        if (!pages.step() || pages.integer(0) == 0)
            throw engineError(SQLITE_NOTADB, nullptr, Stage::Working);
    } catch (...) {
        close();
        throw;
    }
}

void Database::requireRoomForJournal(const QString& path) {
    if (journalNameTooLong(QFile::encodeName(QFileInfo(path).absoluteFilePath())))
        throw Error(SQLITE_CANTOPEN, journalNameTooLongText + QLatin1Char('.'), Error::Kind::Fatal);
}

void Database::create(const QString& path, const QString& password) {
    openWithFlags(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, OpenOptions::defaultLockWait, QString());
}

void Database::openWithFlags(const QString& path, const QString& password, int flags,
                             std::chrono::milliseconds lockWait, const QString& vfs) {
    close();
    sqlite3* db = nullptr;
    const QByteArray vfsName = vfs.toUtf8();
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, flags, vfsName.isEmpty() ? nullptr : vfsName.constData());
    if (rc != SQLITE_OK) {
        const Error failure = engineError(rc, db, Stage::OpeningFile);
        sqlite3_close(db);
        throw failure;
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(db_, key.constData(), static_cast<int>(key.size())) != SQLITE_OK) {
        const Error failure = engineError(sqlite3_extended_errcode(db_), db_, Stage::OpeningFile);
        close();
        throw failure;
    }
    sqlite3_busy_timeout(db_, static_cast<int>(lockWait.count()));
    // Each page is decrypted when it is read: a cache that holds the indexes of a large book keeps
    // counting and paging through its lists fast.
    sqlite3_exec(db_, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    try {
        // A change is committed when its journal is deleted. With the default (FULL) the folder
        // is not synced after that, so a power cut may bring the journal back and undo a change
        // already reported as saved; EXTRA syncs the folder as well. Write-ahead logging would be
        // as safe but leaves two more files beside the book, which stays a single file.
        execute("PRAGMA synchronous = EXTRA");
    } catch (...) {
        close();
        throw;
    }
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

bool Database::isReadOnly() const {
    return sqlite3_db_readonly(checkedOpen(db_), "main") == 1;
}

sqlite3* Database::handle() const {
    return checkedOpen(db_);
}

int Database::changes() const {
    return sqlite3_changes(checkedOpen(db_));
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

int Statement::position(const char* name) const {
    const int position = sqlite3_bind_parameter_index(statement_, name);
    if (position == 0)
        throw Error(SQLITE_RANGE, QStringLiteral("Parametro %1 assente nell'istruzione SQL.").arg(QLatin1String(name)));
    return position;
}

Statement& Statement::bind(const char* name, qint64 value) {
    if (const int rc = sqlite3_bind_int64(statement_, position(name), value); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement& Statement::bind(const char* name, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (const int rc = sqlite3_bind_text(statement_, position(name), utf8.constData(), static_cast<int>(utf8.size()),
                                         SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement& Statement::bindBytes(const char* name, QByteArrayView bytes) {
    // A zero-length blob, never NULL, for empty bytes.
    if (const int rc = sqlite3_bind_blob(statement_, position(name), bytes.data() ? bytes.data() : "",
                                         static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement& Statement::bindReal(const char* name, double value) {
    if (const int rc = sqlite3_bind_double(statement_, position(name), value); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

StoredValue::~StoredValue() {
    sqlite3_value_free(value_);
}

StoredValue::StoredValue(StoredValue&& other) noexcept
    : value_(std::exchange(other.value_, nullptr)) {}

StoredValue& StoredValue::operator=(StoredValue&& other) noexcept {
    if (this != &other) {
        sqlite3_value_free(value_);
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

Statement& Statement::bind(const char* name, const StoredValue& value) {
    const int rc = value.value_ ? sqlite3_bind_value(statement_, position(name), value.value_)
                                : sqlite3_bind_null(statement_, position(name));
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

StoredValue Statement::value(int column) const {
    sqlite3_value* copy = sqlite3_value_dup(sqlite3_column_value(statement_, column));
    if (!copy)
        fail(SQLITE_NOMEM);
    return StoredValue(copy);
}

Statement& Statement::bindNull(const char* name) {
    if (const int rc = sqlite3_bind_null(statement_, position(name)); rc != SQLITE_OK)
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

Statement::Stored Statement::storedAs(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return Stored::Integer;
    case SQLITE_FLOAT:
        return Stored::Real;
    case SQLITE_TEXT:
        return Stored::Text;
    case SQLITE_BLOB:
        return Stored::Blob;
    default:
        return Stored::Null;
    }
}

double Statement::real(int column) const {
    return sqlite3_column_double(statement_, column);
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

QByteArray Statement::bytes(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArray(data, sqlite3_column_bytes(statement_, column));
}

QByteArrayView Statement::utf8(int column) const {
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(utf8, sqlite3_column_bytes(statement_, column));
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
