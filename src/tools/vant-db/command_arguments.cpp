#include "tools/vant-db/command_arguments.h"

#include <QCommandLineParser>
#include <algorithm>

namespace vant {

namespace {

// An unknown option as it was typed: a word after a single dash is read as one-letter options.
QString typedOption(const QString& name, const QStringList& arguments) {
    const QString longForm = QStringLiteral("--") + name;
    const bool isLong = std::any_of(arguments.cbegin(), arguments.cend(), [&](const QString& argument) {
        return argument == longForm || argument.startsWith(longForm + u'=');
    });
    return isLong ? longForm : QStringLiteral("-") + name;
}

bool hasValueAttached(const QString& name, const QStringList& arguments) {
    const QString attached = QStringLiteral("--%1=").arg(name);
    return std::any_of(arguments.cbegin(), arguments.cend(),
                       [&](const QString& argument) { return argument.startsWith(attached); });
}

} // namespace

std::optional<QString> readArguments(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                                     const QStringList& arguments) {
    parser.addOptions(options);
    // parse() takes the program's name first; errorText() is not used, being English.
    const bool read = parser.parse(QStringList{QStringLiteral("vant-db")} + arguments);
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return QStringLiteral("opzione sconosciuta: %1.").arg(typedOption(unknown.first(), arguments));
    const QStringList found = parser.optionNames();
    for (const QCommandLineOption& option : options) {
        const QString name = option.names().first();
        const qsizetype times = found.count(name);
        const bool takesValue = !option.valueName().isEmpty();
        if (takesValue && parser.values(name).size() < times)
            return QStringLiteral("manca il valore dell'opzione --%1.").arg(name);
        if (!read && !takesValue && times > 0 && hasValueAttached(name, arguments))
            return QStringLiteral("l'opzione --%1 non accetta valori.").arg(name);
        if (times > 1)
            return QStringLiteral("l'opzione --%1 è data più di una volta.").arg(name);
    }
    // Should the parser refuse for a reason of its own.
    if (!read)
        return QStringLiteral("argomenti non validi.");
    return std::nullopt;
}

} // namespace vant
