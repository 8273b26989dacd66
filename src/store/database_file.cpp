#include "store/database_file.h"

#include <QDir>

namespace vant {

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

} // namespace vant
