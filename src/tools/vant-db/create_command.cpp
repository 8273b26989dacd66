#include "store/book_file.h"
#include "store/event_store.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>

namespace vant {

Command createCommand() {
    Command command;
    command.name = QStringLiteral("create");
    command.help = QStringLiteral("Uso: vant-db create [--db PERCORSO]\n"
                                  "     vant-db create PERCORSO\n"
                                  "  Crea un database vuoto (predefinito: db_vant.mdb accanto al programma).\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList paths = arguments.positionalArguments();
        // The path as every other command takes it, or as a word of its own.
        if (paths.size() > 1 || (!paths.isEmpty() && arguments.isSet(bookOption().names().first())))
            return usageError;

        const QString path = paths.isEmpty() ? bookPath(context, arguments) : absolutePath(paths.first());
        EventStore::create(path, context.password(path));
        context.out << "Creato il database vuoto " << QDir::toNativeSeparators(path) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
