#include "core/error.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/event_line.h"
#include "tools/vant-db/locked_book.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <QDir>

namespace vant {

Command deleteCommand() {
    Command command;
    command.name = QStringLiteral("delete");
    command.help =
        QStringLiteral("Uso: vant-db delete ID [--db PERCORSO]\n"
                       "  Elimina l'evento con questo ID (vant-db list --ids mostra gli ID) e scrive quale ha\n"
                       "  eliminato. Il programma non deve avere aperto il database; alla prossima\n"
                       "  sincronizzazione l'evento è eliminato anche dal server di calendario.\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList words = arguments.positionalArguments();
        if (words.size() != 1)
            return usageError;
        bool ok = false;
        const qint64 id = words.first().toLongLong(&ok);
        if (!ok || id <= 0)
            throw RefusedValue(QStringLiteral("ID non valido: %1 (serve un numero intero maggiore di 0).")
                                   .arg(terminalLine(words.first())));
        const QString path = bookPath(context, arguments);
        LockedBook book(context, path);
        const std::optional<Event> event = book.store().event(id);
        if (!event) {
            reportError(context, QStringLiteral("nessun evento con ID %1 nel database %2.")
                                     .arg(QString::number(id), QDir::toNativeSeparators(path)));
            return 1;
        }
        // Under the book's lock nobody else changes the event meanwhile.
        if (!book.store().removeIfUnchanged(*event))
            throw Error(ErrorNumber::internal,
                        QStringLiteral("l'evento %1 è cambiato durante l'eliminazione.").arg(id));
        context.out << "Eliminato: " << eventLine(*event, true) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
