#include "store/book_identity.h"

#include "core/error.h"
#include "store/database.h"

#include <QUuid>
#include <sqlcipher/sqlite3.h>

namespace vant {

namespace {

const QString identifierName = QStringLiteral("book-id");

std::optional<QString> readIdentifier(const Database& database) {
    Statement table =
        database.prepare("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vant_info')");
    if (!table.step() || table.integer(0) == 0)
        return std::nullopt;
    Statement value = database.prepare("SELECT value FROM vant_info WHERE name = :name");
    value.bind(":name", identifierName);
    if (!value.step())
        return std::nullopt;
    return value.text(0);
}

} // namespace

std::optional<QString> BookIdentity::stored() const {
    return readIdentifier(database_);
}

QString BookIdentity::identifier() {
    if (std::optional<QString> identifier = stored())
        return *identifier;
    // One derived from the book without writing it would not survive a backup, whose copy has a
    // salt of its own.
    if (database_.isReadOnly())
        throw Error(SQLITE_READONLY,
                    QStringLiteral("Il database non ha ancora un identificativo e si può solo leggere: la prima "
                                   "esportazione del calendario lo registra nel database, e richiede il permesso di "
                                   "scrittura sul file e sulla sua cartella."),
                    Error::Kind::Passing);
    return storeNew();
}

QString BookIdentity::storeNew() {
    try {
        Transaction transaction(database_);
        database_.execute("CREATE TABLE IF NOT EXISTS vant_info (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
        // Another program may have stored one since it was read: that one is kept.
        Statement insert = database_.prepare("INSERT OR IGNORE INTO vant_info (name, value) VALUES (:name, :value)");
        insert.bind(":name", identifierName).bind(":value", QUuid::createUuid().toString(QUuid::WithoutBraces)).run();
        const std::optional<QString> identifier = readIdentifier(database_);
        if (!identifier)
            throw Error(ErrorNumber::internal, QStringLiteral("Identificativo del database non registrato."));
        transaction.commit();
        return *identifier;
    } catch (const Error& error) {
        throw Error(error.number(), QStringLiteral("Il database non ha ancora un identificativo e non si può scrivere "
                                                   "per registrarlo (%1).")
                                        .arg(error.description()));
    }
}

} // namespace vant
