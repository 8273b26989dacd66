#include "commands.h"

namespace vant {

// Placeholder until the command is written: it says so and fails.
Command importMdbCommand() {
    Command command;
    command.name = QStringLiteral("import-mdb");
    command.help = QStringLiteral("Uso: vant-db import-mdb\n");
    command.run = [](const ToolContext& context, const QStringList&) {
        reportError(context, QStringLiteral("comando non ancora disponibile."));
        return 1;
    };
    return command;
}

} // namespace vant
