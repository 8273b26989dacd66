#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vant::test {

// A D-Bus daemon of the test's own on which the secret service is there to be started but never
// answers, as a keyring that hangs or waits to be unlocked.
class SilentSecretServiceBus {
public:
    SilentSecretServiceBus();
    ~SilentSecretServiceBus();
    SilentSecretServiceBus(const SilentSecretServiceBus&) = delete;
    SilentSecretServiceBus& operator=(const SilentSecretServiceBus&) = delete;

    // Empty when no bus could be started.
    const QString& address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

} // namespace vant::test
