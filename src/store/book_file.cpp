#include "store/book_file.h"

#include "core/error.h"

#include <QDir>
#include <QFileInfo>

namespace vant {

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

} // namespace vant
