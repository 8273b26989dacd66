#pragma once

#include <QString>

namespace vant {

// Shows one notification on the user's desktop. Tests put a fake in its place.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Returns false when no notification could be shown; errorString() then says why, in Italian.
    virtual bool notify(const QString& appName, const QString& summary, const QString& body) = 0;
    virtual QString errorString() const = 0;
};

} // namespace vant
