#include "commands.h"

namespace vant {

// Placeholder until the command is written: it says so and fails.
Command exportCommand() {
    Command command;
    command.name = QStringLiteral("export");
    command.help = QStringLiteral("Uso: vant-db export\n");
    command.run = [](const ToolContext& context, const QStringList&) {
        reportError(context, QStringLiteral("comando non ancora disponibile."));
        return 1;
    };
    return command;
}

} // namespace vant
