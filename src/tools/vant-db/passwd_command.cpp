#include "commands.h"

namespace vant {

// Placeholder until the command is written: it says so and fails.
Command passwdCommand() {
    Command command;
    command.name = QStringLiteral("passwd");
    command.help = QStringLiteral("Uso: vant-db passwd\n");
    command.run = [](const ToolContext& context, const QStringList&) {
        reportError(context, QStringLiteral("comando non ancora disponibile."));
        return 1;
    };
    return command;
}

} // namespace vant
