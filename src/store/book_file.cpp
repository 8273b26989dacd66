#include "store/book_file.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vant {

namespace {

// SQLCipher's page, of which every book is a whole number.
constexpr qint64 pageSize = 1024;
// SQLITE_NOTADB, the engine's number for a file that its key does not open.
constexpr int notADatabase = 26;

} // namespace

QString bookPathIn(const QString& folder) {
    // An unknown folder, as the program's own when its name is not valid UTF-8, is never the root.
    if (folder.isEmpty())
        throw Error(ErrorNumber::fileNotFound, programFolderUnknown());
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QStringLiteral("db_vant.mdb");
}

QString programFolderUnknown() {
    return QStringLiteral("La cartella del programma non si trova o il suo nome non è un testo UTF-8 valido: il "
                          "database db_vant.mdb accanto al programma non si può cercare. Spostare il programma in "
                          "una cartella con un nome UTF-8 valido.");
}

QString canonicalBookPath(const QString& path) {
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical;
}

bool isPlainlyNoBook(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const qint64 size = info.size();
    if (size == 0 || size % pageSize != 0)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArray("SQLite format 3", 16);
}

bool refusesKey(const Error& failure) {
    return (failure.number() & 0xff) == notADatabase;
}

Error refusedBook(const QString& path) {
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (isPlainlyNoBook(path))
        return Error(
            notADatabase,
            QStringLiteral("Il file %1 non è un database di Vant: è vuoto, non è cifrato o non è intero.").arg(shown));
    return Error(notADatabase,
                 QStringLiteral("La password non apre il database %1, oppure il file è danneggiato.").arg(shown));
}

} // namespace vant
