#include "tools/vant-db/vant_db_command.h"

#include "core/error.h"
#include "tools/vant-db/command_arguments.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <algorithm>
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

// Whether the arguments after a command ask for its help: --help or -h anywhere among its options,
// after a subcommand too, but not after "--", where every word is an argument.
bool asksForHelp(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument == u"--")
            return false;
        if (isHelp(argument))
            return true;
    }
    return false;
}

// How many letters to add, drop or change to make one word the other.
qsizetype editDistance(const QString& a, const QString& b) {
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

// The command a mistyped word most likely meant: the nearest by at most two letters, whatever
// the case; none when two are as near.
std::optional<QString> nearestCommand(const QString& word, const std::vector<Command>& all) {
    std::optional<QString> nearest;
    qsizetype best = 3;
    bool tied = false;
    for (const Command& command : all) {
        const qsizetype distance = editDistance(word.toLower(), command.name);
        if (distance < best) {
            best = distance;
            nearest = command.name;
            tied = false;
        } else if (distance == best) {
            tied = true;
        }
    }
    return tied ? std::nullopt : nearest;
}

// One line for a word that is no command, instead of the whole help.
int unknownCommand(const ToolContext& context, const QString& word, const std::vector<Command>& all) {
    QString message = QStringLiteral("comando sconosciuto: «%1»").arg(terminalLine(word));
    if (const std::optional<QString> meant = nearestCommand(word, all))
        message += QStringLiteral(" (forse %1?)").arg(*meant);
    reportError(context, message + QStringLiteral(". Per l'elenco dei comandi: vant-db --help"));
    return usageError;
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
        if (asksForHelp(rest)) {
            context.out << command.help;
            context.out.flush();
            return 0;
        }
        const int code = run(command, context, rest);
        context.out.flush();
        context.err.flush();
        return code;
    }
    // Nothing to run, or the tool's help with more after it: the whole help says what there is.
    if (arguments.isEmpty() || isHelp(arguments.first())) {
        usage(context.err, all);
        return usageError;
    }
    return unknownCommand(context, arguments.first(), all);
}

} // namespace vant
