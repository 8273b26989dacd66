#include "store/password_sources.h"

#include "store/book_file.h"
#include "store/secret_store.h"

namespace vant {

std::optional<QString> environmentPassword() {
    // An empty key would mean no encryption at all, so an empty setting counts as none.
    const QByteArray fromEnvironment = qgetenv("VANT_DB_PASSWORD");
    if (fromEnvironment.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(fromEnvironment);
}

QString defaultBookPassword() {
    return QStringLiteral("R816KM52X");
}

QString secretKey(const QString& bookPath) {
    return canonicalBookPath(bookPath);
}

QString bookPassword(const QString& bookPath, SecretStore& secrets) {
    if (const auto fromEnvironment = environmentPassword())
        return *fromEnvironment;
    // An empty entry would open nothing of ours, as an empty setting would not.
    const SecretLookup stored = secrets.read(secretKey(bookPath));
    if (stored.password && !stored.password->isEmpty())
        return *stored.password;
    return defaultBookPassword();
}

} // namespace vant
