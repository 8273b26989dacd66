#include "ui/application_identity.h"

#include <QGuiApplication>

namespace vant {

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("vant"));
    QGuiApplication::setDesktopFileName(desktopEntryId);
}

} // namespace vant
