#include "core/text_search.h"
#include "core/typed_input.h"
#include "store/event_cursor.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/event_line.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <optional>

namespace vant {

namespace {

const QString fromOption = QStringLiteral("from");
const QString toOption = QStringLiteral("to");
const QString searchOption = QStringLiteral("search");
const QString expiredOption = QStringLiteral("expired");
const QString idsOption = QStringLiteral("ids");

// A date of --from or --to, read as the edit panel reads one.
std::optional<QDate> dateOf(const ToolContext& context, const QCommandLineParser& arguments, const QString& option) {
    if (!arguments.isSet(option))
        return std::nullopt;
    const QString text = arguments.value(option);
    const std::optional<QDate> day = readDueDate(text, context.today().year());
    if (!day)
        throw RefusedValue(QStringLiteral("la data di --%1 non è valida: %2.").arg(option, terminalLine(text)));
    return day;
}

} // namespace

Command listCommand() {
    Command command;
    command.name = QStringLiteral("list");
    command.help = QStringLiteral(
        "Uso: vant-db list [--from DATA] [--to DATA] [--search PAROLE] [--expired] [--ids] [--db PERCORSO]\n"
        "  Scrive gli eventi per scadenza, uno per riga: la scadenza gg/mm/aaaa, l'intervallo di\n"
        "  ripetizione in giorni e il testo, separati da due spazi. Il database non viene modificato.\n"
        "  --from DATA       solo gli eventi con scadenza da DATA in poi;\n"
        "  --to DATA         solo quelli con scadenza fino a DATA compresa;\n"
        "  --search PAROLE   solo quelli il cui testo contiene ogni parola, senza badare a maiuscole\n"
        "                    e accenti (\"citta\" trova \"Città\");\n"
        "  --expired         solo gli eventi scaduti, come nella Lista Eventi Scaduti del programma;\n"
        "  --ids             ogni riga comincia con l'ID dell'evento (per vant-db delete).\n");
    command.options = {QCommandLineOption(fromOption, QString(), QStringLiteral("DATA")),
                       QCommandLineOption(toOption, QString(), QStringLiteral("DATA")),
                       QCommandLineOption(searchOption, QString(), QStringLiteral("PAROLE")),
                       QCommandLineOption(expiredOption, QString()),
                       QCommandLineOption(idsOption, QString()),
                       bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        if (!arguments.positionalArguments().isEmpty())
            return usageError;
        EventRange range{dateOf(context, arguments, fromOption), dateOf(context, arguments, toOption), std::nullopt};
        if (arguments.isSet(expiredOption))
            range.expiredBefore = context.today();
        const TextSearch search(arguments.value(searchOption));
        const bool withIds = arguments.isSet(idsOption);
        const QString path = bookPath(context, arguments);
        requireBook(path);
        std::optional<EventCursor> cursor;
        openWithBookPassword(context, path, [&](const QString& password) { cursor.emplace(path, password, range); });
        while (const std::optional<Event> event = cursor->next()) {
            if (search.matches(event->text))
                context.out << eventLine(*event, withIds) << '\n';
        }
        return 0;
    };
    return command;
}

} // namespace vant
