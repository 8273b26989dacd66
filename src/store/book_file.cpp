#include "store/book_file.h"

#include <QDir>

namespace vant {

QString bookPathIn(const QString& folder) {
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QStringLiteral("db_vant.mdb");
}

} // namespace vant
