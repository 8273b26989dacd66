#include "tools/vant-db/autostart_entry.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

namespace vant {

namespace {

QString configFolder() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

bool isReservedInExec(QChar c) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    return reserved.contains(c);
}

bool isEscapedInQuotes(QChar c) {
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

} // namespace

QString autostartEntryPath() {
    return configFolder() + QStringLiteral("/autostart/vant-today.desktop");
}

QString execArgument(const QString& argument) {
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    if (!text.isEmpty() && std::none_of(text.cbegin(), text.cend(), isReservedInExec))
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : std::as_const(text)) {
        if (isEscapedInQuotes(c))
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

QString desktopEntryValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString autostartEntryText(const QString& toolPath) {
    // The Exec quoting comes first; the string escapes then apply to the whole value.
    const QString exec =
        QStringList{execArgument(toolPath), QStringLiteral("today"), QStringLiteral("--notify")}.join(u' ');
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vant\n"
                          "Comment=Mostra gli eventi di oggi in una notifica all'accesso\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(desktopEntryValue(exec));
}

} // namespace vant
