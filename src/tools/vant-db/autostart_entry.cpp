#include "tools/vant-db/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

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

// Makes the folder and any missing folder above it, each its owner's only: what is in them runs
// at login.
bool makeOwnerOnlyFolders(const QString& folder) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    if (parent != folder && !makeOwnerOnlyFolders(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(folder).isDir());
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

QString autostartEntryText(const QString& toolPath, bool sync) {
    // The Exec quoting comes first; the string escapes then apply to the whole value.
    QStringList words{execArgument(toolPath), QStringLiteral("today"), QStringLiteral("--notify")};
    if (sync)
        words << QStringLiteral("--sync");
    const QString exec = words.join(u' ');
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vant\n"
                          "Comment=Mostra gli eventi di oggi in una notifica all'accesso\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(desktopEntryValue(exec));
}

std::optional<QString> writeAutostartEntry(const QString& toolPath, bool sync) {
    const QString path = autostartEntryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeOwnerOnlyFolders(folder))
        return QStringLiteral("impossibile creare la cartella %1.").arg(QDir::toNativeSeparators(folder));
    // Written whole or not at all: a half entry would run something else at login.
    QSaveFile file(path);
    // Others may read the entry, never change what it runs, whatever the creation mask allows.
    const auto readableByAll =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(file.permissions() & readableByAll) ||
        file.write(autostartEntryText(toolPath, sync).toUtf8()) < 0 || !file.commit())
        return QStringLiteral("impossibile scrivere %1: %2.").arg(QDir::toNativeSeparators(path), file.errorString());
    return std::nullopt;
}

} // namespace vant
