#include "store/database_file.h"

#include <QDir>

namespace vant {

QString databasePath(const QString& folder) {
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QLatin1String(databaseFileName);
}

std::optional<QString> environmentPassword() {
    // An empty key would mean no encryption at all, so an empty setting counts as none.
    const QByteArray fromEnvironment = qgetenv("VANT_DB_PASSWORD");
    if (fromEnvironment.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(fromEnvironment);
}

QString defaultDatabasePassword() {
    return QStringLiteral("R816KM52X");
}

QString databasePassword() {
    return environmentPassword().value_or(defaultDatabasePassword());
}

} // namespace vant
