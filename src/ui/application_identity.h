#pragma once

#include <QString>

namespace vant {

// The id of the program's menu entry: its desktop file's name without ".desktop".
inline const QString desktopEntryId = QStringLiteral("org.example.vant");

// Names the application as settings and the desktop know it; on Wayland and X11 its windows then
// belong to its menu entry.
void nameApplication();

} // namespace vant
