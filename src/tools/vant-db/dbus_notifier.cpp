#include "tools/vant-db/dbus_notifier.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <utility>
#include <vector>

namespace vant {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// The action that the service takes for a click on the notice itself.
const QString defaultAction = QStringLiteral("default");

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

// What the service says of its notices, heard from before the notice is sent, so that nothing it
// says right after is missed. QDBusConnection::connect takes only a slot's name.
class NoticeSignals final : public QObject {
    Q_OBJECT

public:
    enum class Outcome { Clicked, Closed };

    explicit NoticeSignals(const QDBusConnection& bus)
        : bus_(bus) {
        listening_ = bus_.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString))) &&
                     bus_.connect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                                  SLOT(notificationClosed(uint, uint)));
    }
    ~NoticeSignals() override {
        bus_.disconnect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
        bus_.disconnect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
    }
    NoticeSignals(const NoticeSignals&) = delete;
    NoticeSignals& operator=(const NoticeSignals&) = delete;

    bool isListening() const { return listening_; }

    // What became of notice id: clicked or closed, or nothing when wait passed first.
    std::optional<Outcome> waitFor(uint id, std::chrono::milliseconds wait) {
        id_ = id;
        if (std::optional<Outcome> heard = outcomeOf(id))
            return heard;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &NoticeSignals::heard, &loop, &QEventLoop::quit);
        timer.start(wait);
        loop.exec();
        return outcomeOf(id);
    }

Q_SIGNALS:
    void heard();

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action) {
        if (action == defaultAction)
            note(id, Outcome::Clicked);
    }
    void notificationClosed(uint id, uint) { note(id, Outcome::Closed); }

private:
    void note(uint id, Outcome outcome) {
        heard_.emplace_back(id, outcome);
        if (id == id_)
            Q_EMIT heard();
    }
    std::optional<Outcome> outcomeOf(uint id) const {
        for (const auto& [noticeId, outcome] : heard_) {
            if (noticeId == id)
                return outcome;
        }
        return std::nullopt;
    }

    QDBusConnection bus_;
    bool listening_ = false;
    uint id_ = 0;
    // Every notice's, in the order heard: the service's signals may come before its reply is read.
    std::vector<std::pair<uint, Outcome>> heard_;
};

} // namespace

DbusNotifier::DbusNotifier(const QDBusConnection& bus, std::chrono::milliseconds clickWait)
    : bus_(bus)
    , clickWait_(clickWait) {}

DbusNotifier::~DbusNotifier() {
    // Gives back the connection it made. (That a late message read at exit prints nothing is
    // registerDbusTypesFirst's work, in main.)
    if (usedSessionBus_)
        QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
}

bool DbusNotifier::notify(const DesktopNotice& notice) {
    // The session bus is only reached here, so that the commands that never notify never touch it.
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
    usedSessionBus_ = usedSessionBus_ || !bus_;
    if (!bus.isConnected()) {
        errorString_ = QStringLiteral("nessun bus di sessione D-Bus raggiungibile: notifica non inviata.");
        return false;
    }
    const QStringList offered = capabilities(bus);
    std::optional<NoticeSignals> listener;
    if (notice.onClick && offered.contains(QStringLiteral("actions"))) {
        listener.emplace(bus);
        if (!listener->isListening())
            listener.reset();
    }
    const QStringList actions = listener ? QStringList{defaultAction, notice.clickLabel} : QStringList();
    const QString body = offered.contains(QStringLiteral("body-markup")) ? notice.body.toHtmlEscaped() : notice.body;
    QDBusMessage call = callOf(QStringLiteral("Notify"));
    // Signature susssasa{sv}i: no notification replaced, no icon, no hints, and the service's own
    // display time.
    call << notice.appName << uint(0) << QString() << notice.summary << body << actions << QVariantMap() << int(-1);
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
    if (listener && !reply.arguments().isEmpty() &&
        listener->waitFor(reply.arguments().first().toUInt(), clickWait_) == NoticeSignals::Outcome::Clicked)
        notice.onClick();
    return true;
}

QStringList DbusNotifier::capabilities(const QDBusConnection& bus) const {
    const QDBusMessage reply = bus.call(callOf(QStringLiteral("GetCapabilities")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toStringList();
}

} // namespace vant

#include "dbus_notifier.moc"
