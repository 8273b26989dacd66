#include "core/error.h"
#include "store/event_store.h"
#include "tools/vant-db/commands.h"

#include <QDir>

namespace vant {

Command createCommand() {
    Command command;
    command.name = QStringLiteral("create");
    command.help = QStringLiteral("Uso: vant-db create [PERCORSO]\n"
                                  "  Crea un database vuoto (predefinito: db_vant.mdb accanto al programma).\n");
    command.run = [help = command.help](const ToolContext& context, const QStringList& arguments) {
        if (arguments.size() > 1)
            return usageFailure(context, help);

        QStringList rest = arguments;
        const QString path = rest.isEmpty() ? bookPath(context, rest) : absolutePath(rest.first());
        try {
            EventStore::create(path, context.password(path));
        } catch (const Error& error) {
            reportError(context, error.description());
            return 1;
        }
        context.out << "Creato il database vuoto " << QDir::toNativeSeparators(path) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
