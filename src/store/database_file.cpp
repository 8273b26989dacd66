#include "store/database_file.h"

#include "store/connection.h"
#include "store/db_error.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vant {

namespace {

const char* const schema[] = {
    "CREATE TABLE dati ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " scadenza INTEGER NOT NULL,"
    " rip INTEGER NOT NULL DEFAULT 0,"
    " info TEXT NOT NULL DEFAULT '',"
    " davi INTEGER)",
    "CREATE INDEX dati_scadenza ON dati(scadenza)",
    "CREATE INDEX dati_prossima ON dati(scadenza + rip)",
    "PRAGMA user_version = 1",
};

} // namespace

QString databasePath(const QString& folder) {
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QLatin1String(databaseFileName);
}

QString databasePassword() {
    // An empty key would mean no encryption at all, so an empty setting counts as none.
    const QByteArray fromEnvironment = qgetenv("VANT_DB_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    return QStringLiteral("R816KM52X");
}

void createDatabase(const QString& path, const QString& password) {
    const QByteArray nativePath = QFile::encodeName(path);
    // O_EXCL: never overwrite, even if a file appears between a check and the write.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST)
            throw DbError(error_number::fileExists, QStringLiteral("Il file %1 esiste già.").arg(path));
        throw DbError(error, QStringLiteral("Impossibile creare il file %1: %2.")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
    try {
        Connection connection;
        connection.create(path, password);
        Transaction transaction(connection);
        for (const char* statement : schema)
            connection.execute(QString::fromLatin1(statement));
        transaction.commit();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

} // namespace vant
