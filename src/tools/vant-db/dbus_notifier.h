#pragma once

#include "tools/vant-db/desktop_notifier.h"

#include <QDBusConnection>
#include <optional>

namespace vant {

// The freedesktop notification service (org.freedesktop.Notifications) on a D-Bus bus: the
// session bus unless another connection is given.
class DbusNotifier final : public DesktopNotifier {
public:
    DbusNotifier() = default;
    explicit DbusNotifier(const QDBusConnection& bus);
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    bool notify(const QString& appName, const QString& summary, const QString& body) override;
    QString errorString() const override { return errorString_; }

private:
    // Whether the service reads markup in the body, where a text's "<" or "&" must be escaped.
    bool takesBodyMarkup(const QDBusConnection& bus) const;

    std::optional<QDBusConnection> bus_;
    // Whether this notifier reached the session bus, which it then leaves when it is done.
    bool usedSessionBus_ = false;
    QString errorString_;
};

} // namespace vant
