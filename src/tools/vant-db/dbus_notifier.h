#pragma once

#include "tools/vant-db/desktop_notifier.h"

#include <QDBusConnection>
#include <chrono>
#include <optional>

namespace vant {

// The freedesktop notification service (org.freedesktop.Notifications) on a D-Bus bus: the
// session bus unless another connection is given.
//
// A clickable notice needs this process to hear the service's ActionInvoked signal, so notify
// stays until the notice is clicked or closed (NotificationClosed, for any reason), or until
// clickWait has passed; the notice is then left as it is, and a later click does nothing.
class DbusNotifier final : public DesktopNotifier {
public:
    // Long enough for a notice seen at login, short enough not to leave a process behind all day.
    static constexpr std::chrono::milliseconds defaultClickWait = std::chrono::minutes(10);

    DbusNotifier() = default;
    explicit DbusNotifier(const QDBusConnection& bus, std::chrono::milliseconds clickWait = defaultClickWait);
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    using DesktopNotifier::notify;
    bool notify(const DesktopNotice& notice) override;
    QString errorString() const override { return errorString_; }

private:
    QStringList capabilities(const QDBusConnection& bus) const;

    std::optional<QDBusConnection> bus_;
    std::chrono::milliseconds clickWait_ = defaultClickWait;
    // Whether this notifier reached the session bus, which it then leaves when it is done.
    bool usedSessionBus_ = false;
    QString errorString_;
};

} // namespace vant
