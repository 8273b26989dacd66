#include "store/book_file.h"

#include <QDir>
#include <QFileInfo>

namespace vant {

QString bookPathIn(const QString& folder) {
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QStringLiteral("db_vant.mdb");
}

QString canonicalBookPath(const QString& path) {
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical;
}

} // namespace vant
