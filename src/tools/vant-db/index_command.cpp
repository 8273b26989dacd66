#include "store/book_maintenance.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>

namespace vant {

Command indexCommand() {
    Command command;
    command.name = QStringLiteral("index");
    command.help =
        QStringLiteral("Uso: vant-db index [--db PERCORSO]\n"
                       "  Aggiunge al database gli indici che lo rendono più veloce e che gli mancano, come quello\n"
                       "  della lista degli eventi scaduti per scadenza. Il programma non deve avere aperto il\n"
                       "  database; gli eventi restano come sono.\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        if (!arguments.positionalArguments().isEmpty())
            return usageError;

        const QString path = bookPath(context, arguments);
        QStringList added;
        openWithBookPassword(context, path,
                             [&](const QString& password) { added = addMissingIndexes(path, password); });
        if (added.isEmpty())
            context.out << "Il database " << QDir::toNativeSeparators(path) << " ha già tutti gli indici.\n";
        for (const QString& name : added)
            context.out << "Aggiunto l'indice " << name << " al database " << QDir::toNativeSeparators(path) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
