#include "store/book_file.h"
#include "store/event_store.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>

namespace vant {

Command createCommand() {
    Command command;
    command.name = QStringLiteral("create");
    command.help = QStringLiteral("Uso: vant-db create [PERCORSO]\n"
                                  "  Crea un database vuoto (predefinito: db_vant.mdb accanto al programma).\n");
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList paths = arguments.positionalArguments();
        if (paths.size() > 1)
            return usageError;

        const QString path = paths.isEmpty() ? bookPathIn(context.programFolder) : absolutePath(paths.first());
        EventStore::create(path, context.password(path));
        context.out << "Creato il database vuoto " << QDir::toNativeSeparators(path) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
