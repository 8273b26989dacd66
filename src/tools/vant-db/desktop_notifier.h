#pragma once

#include <QString>
#include <functional>

namespace vant {

// One notice for the user's desktop.
struct DesktopNotice {
    QString appName;
    QString summary;
    QString body;
    // What a click on the notice (its default action) does, and the words for it; none for a
    // notice that only tells.
    QString clickLabel{};
    std::function<void()> onClick{};
};

// Shows one notification on the user's desktop. Tests put a fake in its place.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Returns false when no notification could be shown; errorString() then says why, in Italian.
    // A notice with onClick is clickable where the service has actions: notify then returns once
    // the notice was clicked (onClick has run), closed, or the notifier's wait for it is over.
    virtual bool notify(const DesktopNotice& notice) = 0;
    bool notify(const QString& appName, const QString& summary, const QString& body) {
        return notify(DesktopNotice{appName, summary, body});
    }
    virtual QString errorString() const = 0;
};

} // namespace vant
