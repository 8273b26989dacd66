#include "tools/vant-db/autostart_entry.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>

namespace vant {

namespace {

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

int switchOn(const ToolContext& context) {
    if (context.toolPath.isEmpty()) {
        reportError(context, QStringLiteral("percorso del programma sconosciuto, avvio automatico non attivato."));
        return 1;
    }
    const QString path = autostartEntryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeOwnerOnlyFolders(folder)) {
        reportError(context,
                    QStringLiteral("impossibile creare la cartella %1.").arg(QDir::toNativeSeparators(folder)));
        return 1;
    }
    // Written whole or not at all: a half entry would run something else at login.
    QSaveFile file(path);
    // Others may read the entry, never change what it runs, whatever the creation mask allows.
    const auto readableByAll =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(file.permissions() & readableByAll) ||
        file.write(autostartEntryText(context.toolPath).toUtf8()) < 0 || !file.commit()) {
        reportError(
            context,
            QStringLiteral("impossibile scrivere %1: %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
        return 1;
    }
    context.out << "Avvio automatico attivato: " << QDir::toNativeSeparators(path) << '\n';
    return 0;
}

int switchOff(const ToolContext& context) {
    const QString path = autostartEntryPath();
    QFile file(path);
    if (!QFileInfo(path).isSymLink() && !file.exists()) {
        context.out << "Avvio automatico già disattivato: " << QDir::toNativeSeparators(path) << " non esiste.\n";
        return 0;
    }
    if (!file.remove()) {
        reportError(
            context,
            QStringLiteral("impossibile rimuovere %1: %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
        return 1;
    }
    context.out << "Avvio automatico disattivato: rimosso " << QDir::toNativeSeparators(path) << '\n';
    return 0;
}

} // namespace

Command autostartCommand() {
    Command command;
    command.name = QStringLiteral("autostart");
    command.help = QStringLiteral("Uso: vant-db autostart on|off\n"
                                  "  on: all'accesso al desktop una notifica mostra gli eventi di oggi (vant-db today\n"
                                  "  --notify), con la voce vant-today.desktop nella cartella autostart della\n"
                                  "  configurazione ($XDG_CONFIG_HOME, predefinita ~/.config). off: toglie la voce.\n");
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList words = arguments.positionalArguments();
        if (words == QStringList{QStringLiteral("on")})
            return switchOn(context);
        if (words == QStringList{QStringLiteral("off")})
            return switchOff(context);
        return usageError;
    };
    return command;
}

} // namespace vant
