#include "commands.h"

namespace vant {

// Placeholder until the command is written: it says so and fails.
Command checkCommand() {
    Command command;
    command.name = QStringLiteral("check");
    command.help = QStringLiteral("Uso: vant-db check\n");
    command.run = [](const ToolContext& context, const QStringList&) {
        reportError(context, QStringLiteral("comando non ancora disponibile."));
        return 1;
    };
    return command;
}

} // namespace vant
