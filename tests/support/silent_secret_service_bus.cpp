#include "support/silent_secret_service_bus.h"

#include "support/files.h"

#include <QDir>
#include <QStandardPaths>

namespace vant::test {

SilentSecretServiceBus::SilentSecretServiceBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (daemon.isEmpty() || sleep.isEmpty())
        return;
    const QDir folder(dir_.path());
    if (!writeFile(folder.filePath(QStringLiteral("org.freedesktop.secrets.service")),
                   QStringLiteral("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=%1 20\n").arg(sleep).toUtf8()))
        return;
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    const QString text =
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <servicedir>%2</servicedir>\n"
                       "  <limit name=\"service_start_timeout\">20000</limit>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(folder.filePath(QStringLiteral("bus")), folder.path());
    if (!writeFile(config, text.toUtf8()))
        return;
    daemon_.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address")});
    while (daemon_.waitForReadyRead(30000) && !daemon_.canReadLine()) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

SilentSecretServiceBus::~SilentSecretServiceBus() {
    daemon_.terminate();
    daemon_.waitForFinished(30000);
}

} // namespace vant::test
