#include "tools/vant-db/vant_db_command.h"

#include "core/error.h"
#include "tools/vant-db/command_arguments.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <exception>
#include <optional>
#include <vector>

namespace vant {

namespace {

std::vector<Command> commands() {
    return {createCommand(),    todayCommand(),  addCommand(),       listCommand(),      deleteCommand(),
            autostartCommand(), exportCommand(), importMdbCommand(), importIcsCommand(), passwdCommand(),
            checkCommand(),     backupCommand(), indexCommand(),     syncCommand()};
}

bool isHelp(const QString& argument) {
    return argument == u"--help" || argument == u"-h";
}

void usage(QTextStream& stream, const std::vector<Command>& all) {
    for (const Command& command : all)
        stream << command.help;
    stream.flush();
}

// The command's help on standard error, after it what was wrong when it is known.
int usageFailure(const ToolContext& context, const Command& command, const QString& fault) {
    context.err << command.help;
    context.err.flush();
    if (!fault.isEmpty())
        reportError(context, fault);
    return usageError;
}

// The book that a failure names; none when its path is what failed, as beside a program whose
// folder is not known.
std::optional<QString> knownBook(const ToolContext& context, const QCommandLineParser& parser) {
    try {
        return bookPath(context, parser);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The one place where a command's failure is reported.
int run(const Command& command, const ToolContext& context, const QStringList& arguments) {
    QCommandLineParser parser;
    if (const std::optional<QString> fault = readArguments(parser, command.options, arguments))
        return usageFailure(context, command, *fault);
    try {
        const int code = command.run(context, parser);
        return code == usageError ? usageFailure(context, command, QString()) : code;
    } catch (const RefusedValue& refused) {
        reportError(context, refused.message());
        return usageError;
    } catch (const std::exception& failure) {
        const QString description = Error::from(failure).description();
        const std::optional<QString> book = command.failuresNameTheBook ? knownBook(context, parser) : std::nullopt;
        if (book)
            reportError(context, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(*book), description));
        else
            reportError(context, description);
        return 1;
    }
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
        const int code = run(command, context, rest);
        context.out.flush();
        context.err.flush();
        return code;
    }
    usage(context.err, all);
    return usageError;
}

} // namespace vant
