#include "commands.h"

namespace vant {

// Placeholder until the command is written: it says so and fails.
Command autostartCommand() {
    Command command;
    command.name = QStringLiteral("autostart");
    command.help = QStringLiteral("Uso: vant-db autostart\n");
    command.run = [](const ToolContext& context, const QStringList&) {
        reportError(context, QStringLiteral("comando non ancora disponibile."));
        return 1;
    };
    return command;
}

} // namespace vant
