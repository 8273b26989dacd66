#include "store/book_maintenance.h"

#include "core/day_number.h"
#include "core/error.h"
#include "store/book_lock.h"
#include "store/book_schema.h"
#include "store/calendar_repeats.h"
#include "store/database.h"
#include "store/search_index.h"
#include "store/staged_file.h"

#include <algorithm>
#include <optional>
#include <sqlcipher/sqlite3.h>

namespace vant {

namespace {

// Statement text compared without regard to spacing or case.
QString normalized(const QString& sql) {
    QString result;
    for (const QChar c : sql)
        if (!c.isSpace())
            result += c.toLower();
    return result;
}

// The engine's C API on a connection, for the two jobs that need it directly: a new key and the
// online backup. A failure names the step, with the engine's own text after it; neither holds the
// password.
[[noreturn]] void fail(sqlite3* db, int code, const QString& what) {
    const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw Error(code, QStringLiteral("%1 (%2).").arg(what, QString::fromUtf8(detail)));
}

void execute(sqlite3* db, const char* sql, const QString& what) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sqlite3_extended_errcode(db), what);
}

void openToRead(Database& database, const QString& path, const QString& password, std::chrono::milliseconds lockWait) {
    database.open(path, password, {lockWait, OpenOptions::Access::ReadOnly});
    database.execute("SELECT count(*) FROM sqlite_master");
}

// Reads every page of the book, so that each one is decrypted with password.
void verifyWholeBook(const QString& path, const QString& password, std::chrono::milliseconds lockWait) {
    Database database;
    openToRead(database, path, password, lockWait);
    Statement check = database.prepare("PRAGMA quick_check");
    if (!check.step() || check.text(0) != u"ok")
        throw Error(SQLITE_CORRUPT, QStringLiteral("Il database non supera il controllo di integrità."));
}

bool opensWith(const QString& path, const QString& password, std::chrono::milliseconds lockWait) {
    try {
        Database database;
        openToRead(database, path, password, lockWait);
        return true;
    } catch (const Error&) {
        return false;
    }
}

void copyPages(sqlite3* source, sqlite3* copy) {
    // One read transaction around the whole copy: it sees the book as its last commit left it, and
    // a writer meanwhile only waits to commit.
    execute(source, "BEGIN", QStringLiteral("Impossibile leggere il database"));
    execute(source, "SELECT count(*) FROM sqlite_master", QStringLiteral("Impossibile leggere il database"));
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (!backup)
        fail(copy, sqlite3_extended_errcode(copy), QStringLiteral("Impossibile avviare la copia"));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        fail(copy, stepped, QStringLiteral("Copia non riuscita"));
    if (finished != SQLITE_OK)
        fail(copy, finished, QStringLiteral("Copia non riuscita"));
    execute(source, "COMMIT", QStringLiteral("Impossibile concludere la lettura del database"));
}

void checkIntegrity(const Database& database, BookCheck& result) {
    try {
        // The first ten problems say enough; the engine gives them as lines of one text.
        Statement check = database.prepare("PRAGMA integrity_check(10)");
        while (check.step()) {
            for (const QString& line : check.text(0).split(u'\n', Qt::SkipEmptyParts))
                if (line != u"ok" && !line.startsWith(u"*** in database"))
                    result.faults << QStringLiteral("integrità: %1").arg(line);
        }
    } catch (const Error& failure) {
        result.faults << QStringLiteral("controllo di integrità non riuscito: %1").arg(failure.description());
    }
}

// False when the table is missing.
bool checkColumns(const Database& database, BookCheck& result) {
    Statement columns = database.prepare("PRAGMA table_info(dati)");
    QStringList seen;
    while (columns.step()) {
        const QString name = columns.text(1);
        seen << name.toLower();
        const auto expected =
            std::find_if(std::begin(BookSchema::columns), std::end(BookSchema::columns), [&](const BookColumn& c) {
                return name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0;
            });
        if (expected == std::end(BookSchema::columns)) {
            result.faults << QStringLiteral("la tabella dati ha una colonna in più: %1").arg(name);
            continue;
        }
        const QString type = columns.text(2);
        if (type.compare(QLatin1String(expected->type), Qt::CaseInsensitive) != 0)
            result.faults << QStringLiteral("la colonna %1 è di tipo %2 invece di %3")
                                 .arg(name, type, QLatin1String(expected->type));
        if ((columns.integer(3) != 0) != expected->notNull)
            result.faults << (expected->notNull ? QStringLiteral("la colonna %1 ammette valori vuoti").arg(name)
                                                : QStringLiteral("la colonna %1 non ammette valori vuoti").arg(name));
        if ((columns.integer(5) != 0) != expected->primaryKey)
            result.faults << (expected->primaryKey
                                  ? QStringLiteral("la colonna %1 non è la chiave primaria").arg(name)
                                  : QStringLiteral("la colonna %1 fa parte della chiave primaria").arg(name));
    }
    if (seen.isEmpty()) {
        result.faults << QStringLiteral("manca la tabella dati");
        return false;
    }
    for (const BookColumn& column : BookSchema::columns)
        if (!seen.contains(QString::fromLatin1(column.name).toLower()))
            result.faults << QStringLiteral("nella tabella dati manca la colonna %1").arg(QLatin1String(column.name));
    return true;
}

// The stored definition of an index, or nothing when the book has none by that name.
std::optional<QString> indexDefinition(const Database& database, const BookIndex& index) {
    Statement definition = database.prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = :name");
    definition.bind(":name", QString::fromLatin1(index.name));
    if (!definition.step())
        return std::nullopt;
    return definition.text(0);
}

void checkIndex(const Database& database, const BookIndex& index, bool optional, BookCheck& result) {
    const std::optional<QString> definition = indexDefinition(database, index);
    if (!definition && optional)
        result.notes << QStringLiteral("manca l'indice %1, che rende più veloce la lista degli eventi scaduti; "
                                       "vant-db index lo aggiunge")
                            .arg(QLatin1String(index.name));
    else if (!definition)
        result.faults << QStringLiteral("manca l'indice %1").arg(QLatin1String(index.name));
    else if (normalized(*definition) != normalized(QString::fromLatin1(BookSchema::indexStatement(index))))
        result.faults
            << QStringLiteral("l'indice %1 non è quello atteso: %2").arg(QLatin1String(index.name), *definition);
}

void checkIndexes(const Database& database, BookCheck& result) {
    for (const BookIndex& index : BookSchema::indexes)
        checkIndex(database, index, false, result);
    for (const BookIndex& index : BookSchema::optionalIndexes)
        checkIndex(database, index, true, result);
}

void checkVersion(const Database& database, BookCheck& result) {
    Statement version = database.prepare("PRAGMA user_version");
    result.schemaVersion = version.step() ? version.integer(0) : 0;
    if (result.schemaVersion != BookSchema::version)
        result.faults << QStringLiteral("versione dello schema %1 invece di %2")
                             .arg(result.schemaVersion)
                             .arg(BookSchema::version);
}

// A book the program never opened has no index yet, which is no matter.
void checkSearchIndex(const Database& database, BookCheck& result) {
    switch (SearchIndex::check(database)) {
    case SearchIndex::Standing::Building:
        result.notes << QStringLiteral("l'indice di ricerca è in costruzione: il programma lo completa al suo avvio, "
                                       "vant-db check --repair subito");
        break;
    case SearchIndex::Standing::Differs:
        result.notes << QStringLiteral("l'indice di ricerca non corrisponde al testo degli eventi, che un altro "
                                       "programma ha cambiato: il programma lo ricostruisce al suo avvio, vant-db "
                                       "check --repair subito");
        break;
    case SearchIndex::Standing::Missing:
    case SearchIndex::Standing::Current:
        break;
    }
}

void countEvents(const Database& database, BookCheck& result) {
    Statement count = database.prepare("SELECT count(*), min(scadenza), max(scadenza) FROM dati");
    if (!count.step())
        return;
    result.eventCount = count.integer(0);
    if (!count.isNull(1))
        result.firstDue = fromDayNumber(count.integer(1));
    if (!count.isNull(2))
        result.lastDue = fromDayNumber(count.integer(2));
}

// The IDs of the rows that a condition picks, named in one fault: the first ten, then how many more.
void reportRows(const Database& database, const QString& condition, const QString& what, BookCheck& result) {
    constexpr qint64 shownAtMost = 10;
    const QByteArray where = condition.toUtf8();
    Statement count = database.prepare(QByteArray("SELECT count(*) FROM dati WHERE " + where).constData());
    const qint64 total = count.step() ? count.integer(0) : 0;
    Statement rows = database.prepare(
        QByteArray("SELECT ID FROM dati WHERE " + where + " ORDER BY ID LIMIT " + QByteArray::number(shownAtMost))
            .constData());
    QStringList ids;
    while (rows.step())
        ids << QString::number(rows.integer(0));
    if (ids.isEmpty())
        return;
    QString list = ids.join(QStringLiteral(", "));
    if (total > shownAtMost)
        list += QStringLiteral(" e altri %1").arg(total - shownAtMost);
    result.faults << QStringLiteral("%1 (%2 con ID %3)")
                         .arg(what, total == 1 ? QStringLiteral("1 evento") : QStringLiteral("%1 eventi").arg(total),
                              list);
}

// Values that other programs may have stored and that no event of Vant's own takes, read as
// readEvent reads them.
void checkValues(const Database& database, BookCheck& result) {
    reportRows(database, QStringLiteral("CAST(rip AS INTEGER) < 0"), QStringLiteral("intervallo negativo"), result);
    // The exports write only four-digit years.
    const qint64 first = toDayNumber(QDate(firstFourDigitYear, 1, 1));
    const qint64 last = toDayNumber(QDate(lastFourDigitYear, 12, 31));
    const auto outside = [&](const char* column) {
        return QStringLiteral("CAST(%1 AS INTEGER) NOT BETWEEN %2 AND %3")
            .arg(QLatin1String(column))
            .arg(first)
            .arg(last);
    };
    reportRows(database, outside("scadenza") + QStringLiteral(" OR ") + outside("davi"),
               QStringLiteral("data che non si può esportare"), result);
}

// Why a change that the engine did not report as failed left the file as it was: a file or folder
// that cannot be written, another program's lock, or else the disk (full, or failing).
QString whyNoWrite(const QString& path, const QString& password) {
    if (OpenOptions::accessFor(path) == OpenOptions::Access::ReadOnly)
        return QStringLiteral("il file o la sua cartella non si può scrivere");
    try {
        Database probe;
        probe.open(path, password, {std::chrono::milliseconds(0), OpenOptions::Access::ReadWrite});
        probe.execute("BEGIN EXCLUSIVE");
        probe.execute("ROLLBACK");
    } catch (const Error& failure) {
        if ((failure.number() & 0xff) == SQLITE_BUSY || (failure.number() & 0xff) == SQLITE_LOCKED)
            return QStringLiteral("il file è in uso da un altro programma");
    }
    return QStringLiteral("il disco non ha accettato la scrittura: è pieno o ha dato un errore. Liberare spazio sul "
                          "disco e riprovare");
}

} // namespace

BookCheck checkBook(const QString& path, const QString& password) {
    Database database;
    database.open(path, password, {.access = OpenOptions::Access::ReadOnly});
    BookCheck result;
    checkIntegrity(database, result);
    // A damaged file may fail any of these reads: each says so and the others still run.
    const auto attempt = [&result](const QString& what, const auto& job) {
        try {
            job();
        } catch (const Error& failure) {
            result.faults << QStringLiteral("%1: %2").arg(what, failure.description());
        }
    };
    bool hasTable = false;
    const qsizetype faultsBefore = result.faults.size();
    attempt(QStringLiteral("lettura delle colonne non riuscita"), [&] { hasTable = checkColumns(database, result); });
    // The values are read only from columns as the book's own.
    const bool columnsSound = hasTable && result.faults.size() == faultsBefore;
    attempt(QStringLiteral("lettura degli indici non riuscita"), [&] { checkIndexes(database, result); });
    attempt(QStringLiteral("lettura della versione non riuscita"), [&] { checkVersion(database, result); });
    attempt(QStringLiteral("controllo dell'indice di ricerca non riuscito"),
            [&] { checkSearchIndex(database, result); });
    if (hasTable) {
        attempt(QStringLiteral("conteggio degli eventi non riuscito"), [&] { countEvents(database, result); });
        if (columnsSound) {
            attempt(QStringLiteral("controllo dei valori non riuscito"), [&] { checkValues(database, result); });
            attempt(QStringLiteral("controllo delle ripetizioni per mesi e anni non riuscito"),
                    [&] { result.faults << CalendarRepeats(database).faults(); });
        }
    }
    return result;
}

void rebuildSearchIndex(const QString& path, const QString& password, std::chrono::milliseconds lockWait) {
    BookLock lock(path);
    if (lock.tryLock() != BookLock::Outcome::Locked)
        throw lock.refusal();
    Database database;
    database.open(path, password, {lockWait, OpenOptions::Access::ReadWrite});
    SearchIndex::rebuild(database);
}

QStringList addMissingIndexes(const QString& path, const QString& password, std::chrono::milliseconds lockWait) {
    BookLock lock(path);
    if (lock.tryLock() != BookLock::Outcome::Locked)
        throw lock.refusal();
    Database database;
    database.open(path, password, {lockWait, OpenOptions::Access::ReadWrite});
    QStringList added;
    Transaction transaction(database);
    for (const BookIndex& index : BookSchema::optionalIndexes) {
        if (indexDefinition(database, index))
            continue;
        database.execute(BookSchema::indexStatement(index).constData());
        added << QString::fromLatin1(index.name);
    }
    transaction.commit();
    return added;
}

void verifyBookPassword(const QString& path, const QString& password) {
    Database database;
    openToRead(database, path, password, OpenOptions::defaultLockWait);
}

void changeBookPassword(const QString& path, const QString& current, const QString& replacement,
                        std::chrono::milliseconds lockWait) {
    // An empty key would leave the file unencrypted.
    if (replacement.isEmpty())
        throw Error(SQLITE_MISUSE, QStringLiteral("La nuova password non può essere vuota."));
    {
        Database book;
        openToRead(book, path, current, lockWait);
    }
    // The engine does not report every failure of a new key (a lock, a read-only file), nor does
    // it always leave an error on the connection: the file itself shows which key it opens with.
    int engineCode = SQLITE_OK;
    QString engineText;
    {
        Database book;
        book.open(path, current, {lockWait, OpenOptions::Access::ReadWrite});
        sqlite3* const db = book.handle();
        execute(db, "SELECT count(*) FROM sqlite_master", QStringLiteral("Impossibile leggere il database"));
        const QByteArray key = replacement.toUtf8();
        const int rekeyed = sqlite3_rekey(db, key.constData(), static_cast<int>(key.size()));
        engineCode = rekeyed != SQLITE_OK ? rekeyed : sqlite3_extended_errcode(db);
        if (engineCode != SQLITE_OK)
            engineText = QString::fromUtf8(sqlite3_errmsg(db));
    }
    if (engineCode == SQLITE_OK && opensWith(path, replacement, lockWait)) {
        verifyWholeBook(path, replacement, lockWait);
        return;
    }
    const int number = engineCode != SQLITE_OK ? engineCode : SQLITE_BUSY;
    const QString detail = engineText.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(engineText);
    if (opensWith(path, current, lockWait)) {
        // The engine's code names the cause, such as a full disk; without one, the file only showed
        // that it kept its key, as a lock or a read-only file leaves it.
        if (engineCode != SQLITE_OK)
            throw Error(
                number,
                QStringLiteral("La password non è stata cambiata. %1%2.").arg(explainEngineFailure(number), detail));
        throw Error(number, QStringLiteral("La password non è stata cambiata: %1.").arg(whyNoWrite(path, current)));
    }
    throw Error(number,
                QStringLiteral("Il database non si apre né con la vecchia né con la nuova password%1.").arg(detail));
}

void backupBook(const QString& path, const QString& password, const QString& destination,
                std::chrono::milliseconds lockWait) {
    StagedFile copyFile(destination);
    {
        Database source;
        openToRead(source, path, password, lockWait);
        Database copy;
        copy.create(copyFile.temporaryPath(), password);
        copyPages(source.handle(), copy.handle());
    }
    verifyWholeBook(copyFile.temporaryPath(), password, lockWait);
    copyFile.place();
}

} // namespace vant
