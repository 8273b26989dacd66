#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vant {

// How to reach one calendar: what the book keeps of its server (never the password) and the
// password read from the secret store or VANT_SYNC_PASSWORD.
struct ServerAccount {
    // The calendar collection itself, ending in "/".
    QUrl calendarUrl;
    QString user;
    QString password;
    // The SHA-256 of one certificate trusted beyond the system's, in hex (lower case, no colons);
    // empty for none.
    QByteArray trustedCertificate;
    // Plain HTTP to a host that is not a loopback address.
    bool allowHttp = false;
    // Basic credentials with every request, before the server asks; else they wait for its
    // challenge (a server that asked for Digest at set-up).
    bool loginUpFront = true;
};

} // namespace vant
