#pragma once

#include <QString>
#include <optional>

namespace vant {

// The XDG autostart entry that runs "vant-db today --notify" at login, with "--sync" first for a
// book that syncs with a calendar server.

// $XDG_CONFIG_HOME/autostart/vant-today.desktop, or ~/.config/... when the variable is unset,
// empty or not a full path.
QString autostartEntryPath();

// The entry's text for the tool at toolPath.
QString autostartEntryText(const QString& toolPath, bool sync = false);

// Writes the entry whole or not at all, its folders made its owner's only; the reason in Italian
// when it cannot.
std::optional<QString> writeAutostartEntry(const QString& toolPath, bool sync);

// One argument of an Exec key: "%" doubled, and the whole put in double quotes, with the four
// characters that need it escaped, when it holds a character that the key reserves.
QString execArgument(const QString& argument);

// A value as a desktop entry's string: backslashes and control characters escaped.
QString desktopEntryValue(const QString& value);

} // namespace vant
