#include "sync/sync_secret.h"

#include <QUrl>

namespace vant {

std::optional<QString> environmentSyncPassword() {
    const QString password = qEnvironmentVariable("VANT_SYNC_PASSWORD");
    if (password.isEmpty())
        return std::nullopt;
    return password;
}

QString syncSecretKey(const SyncAccountRecord& account) {
    const QUrl origin =
        QUrl(account.calendarUrl)
            .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return QStringLiteral("sync:%1@%2").arg(account.user, origin.toString());
}

ServerAccount serverAccountOf(const SyncAccountRecord& account, const QString& password) {
    return {.calendarUrl = QUrl(account.calendarUrl),
            .user = account.user,
            .password = password,
            .trustedCertificate = account.trustedCertificate,
            .allowHttp = account.allowHttp,
            .loginUpFront = account.loginScheme == QLatin1String("basic")};
}

} // namespace vant
