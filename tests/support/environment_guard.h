#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vant::test {

// Puts an environment variable back as it was when the scope ends.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name)
        : name_(name)
        , wasSet_(qEnvironmentVariableIsSet(name))
        , value_(qgetenv(name)) {}
    ~EnvironmentGuard() {
        if (wasSet_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* name_;
    bool wasSet_;
    QByteArray value_;
};

} // namespace vant::test
