#include "store/book_file.h"
#include "tools/vant-db/autostart_entry.h"
#include "tools/vant-db/book_sync.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace vant {

namespace {

int switchOn(const ToolContext& context) {
    if (context.toolPath.isEmpty()) {
        reportError(context, QStringLiteral("percorso del programma sconosciuto, avvio automatico non attivato."));
        return 1;
    }
    // The entry syncs first when the book it shows has a calendar server.
    const bool sync = !context.programFolder.isEmpty() && bookHasServer(context, bookPathIn(context.programFolder));
    if (const std::optional<QString> fault = writeAutostartEntry(context.toolPath, sync)) {
        reportError(context, *fault);
        return 1;
    }
    const QString path = autostartEntryPath();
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
    command.help =
        QStringLiteral("Uso: vant-db autostart on|off\n"
                       "  on: all'accesso al desktop una notifica mostra gli eventi di oggi (vant-db today\n"
                       "  --notify, e --sync per sincronizzare prima se il database è collegato a un\n"
                       "  server di calendario), con la voce vant-today.desktop nella cartella autostart della\n"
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
