#pragma once

#include <QString>

namespace vant::syncOption {

// The options of "sync" and its set-up, by name.
inline const QString user = QStringLiteral("user");
inline const QString calendar = QStringLiteral("calendar");
inline const QString trustCertificate = QStringLiteral("trust-certificate");
inline const QString allowHttp = QStringLiteral("allow-http");
inline const QString off = QStringLiteral("off");
inline const QString allowMassDelete = QStringLiteral("allow-mass-delete");
inline const QString timeout = QStringLiteral("timeout");

} // namespace vant::syncOption
