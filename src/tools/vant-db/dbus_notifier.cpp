#include "tools/vant-db/dbus_notifier.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace vant {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage callOf(const QString& method) {
    return QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
}

// Whether no service took the call at all, rather than one refusing it.
bool isUnanswered(const QDBusMessage& reply) {
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        return false;
    }
}

} // namespace

DbusNotifier::DbusNotifier(const QDBusConnection& bus)
    : bus_(bus) {}

DbusNotifier::~DbusNotifier() {
    // Gives back the connection it made. (That a late message read at exit prints nothing is
    // registerDbusTypesFirst's work, in main.)
    if (usedSessionBus_)
        QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
}

bool DbusNotifier::notify(const QString& appName, const QString& summary, const QString& body) {
    // The session bus is only reached here, so that the commands that never notify never touch it.
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
    usedSessionBus_ = usedSessionBus_ || !bus_;
    if (!bus.isConnected()) {
        errorString_ = QStringLiteral("nessun bus di sessione D-Bus raggiungibile: notifica non inviata.");
        return false;
    }
    QDBusMessage call = callOf(QStringLiteral("Notify"));
    // Signature susssasa{sv}i: no notification replaced, no icon, no actions, no hints, and the
    // service's own display time.
    call << appName << uint(0) << QString() << summary << (takesBodyMarkup(bus) ? body.toHtmlEscaped() : body)
         << QStringList() << QVariantMap() << int(-1);
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        errorString_ = isUnanswered(reply)
                           ? QStringLiteral("nessun servizio di notifiche del desktop risponde (%1): notifica non "
                                            "inviata.")
                           : QStringLiteral("il servizio di notifiche del desktop ha rifiutato la notifica (%1): "
                                            "notifica non inviata.");
        errorString_ = errorString_.arg(reply.errorName());
        return false;
    }
    errorString_.clear();
    return true;
}

bool DbusNotifier::takesBodyMarkup(const QDBusConnection& bus) const {
    const QDBusMessage reply = bus.call(callOf(QStringLiteral("GetCapabilities")));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
}

} // namespace vant
