#include "tools/vant-db/vant_db_command.h"

#include "tools/vant-db/commands.h"

#include <QIODevice>
#include <vector>

namespace vant {

namespace {

std::vector<Command> commands() {
    return {createCommand(),    todayCommand(),  autostartCommand(), exportCommand(),
            importMdbCommand(), passwdCommand(), checkCommand(),     backupCommand()};
}

bool isHelp(const QString& argument) {
    return argument == u"--help" || argument == u"-h";
}

void usage(QTextStream& stream, const std::vector<Command>& all) {
    for (const Command& command : all)
        stream << command.help;
    stream.flush();
}

} // namespace

int runVantDb(const QStringList& arguments, const ToolContext& context) {
    const std::vector<Command> all = commands();
    if (arguments.size() == 1 && isHelp(arguments.first())) {
        usage(context.out, all);
        return 0;
    }
    for (const Command& command : all) {
        if (arguments.isEmpty() || arguments.first() != command.name)
            continue;
        const QStringList rest = arguments.mid(1);
        if (rest.size() == 1 && isHelp(rest.first())) {
            context.out << command.help;
            return 0;
        }
        const int code = command.run(context, rest);
        context.out.flush();
        context.err.flush();
        return code;
    }
    usage(context.err, all);
    return usageError;
}

int runVantDb(const QStringList& arguments, const QString& programFolder, const QString& password, QTextStream& out,
              QTextStream& err) {
    QString noInput;
    QTextStream in(&noInput, QIODevice::ReadOnly);
    const ToolContext context{programFolder,
                              QString(),
                              [password](const QString&) { return password; },
                              in,
                              out,
                              err,
                              [] { return QDate::currentDate(); }};
    return runVantDb(arguments, context);
}

} // namespace vant
