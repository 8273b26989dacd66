#include "core/day_number.h"
#include "store/book_maintenance.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>

namespace vant {

namespace {

QString dueDateText(const std::optional<QDate>& day) {
    return day ? screenDate(*day) : QStringLiteral("nessuna");
}

void printReport(const ToolContext& context, const QString& path, const BookCheck& check) {
    context.out << "Database: " << QDir::toNativeSeparators(path) << '\n'
                << "Versione dello schema: " << check.schemaVersion << '\n'
                << "Eventi: " << check.eventCount << '\n'
                << "Prima scadenza: " << dueDateText(check.firstDue) << '\n'
                << "Ultima scadenza: " << dueDateText(check.lastDue) << '\n';
    // Before any fault on the other stream, in a terminal too.
    context.out.flush();
}

} // namespace

Command checkCommand() {
    Command command;
    command.name = QStringLiteral("check");
    command.help = QStringLiteral("Uso: vant-db check [--repair] [--db PERCORSO]\n"
                                  "  Controlla in sola lettura l'integrità del database, le sue tabelle e la versione\n"
                                  "  dello schema; conta gli eventi e mostra la prima e l'ultima scadenza.\n"
                                  "  Con --repair ricostruisce prima l'indice di ricerca dei testi (il programma non\n"
                                  "  deve avere aperto il database).\n");
    command.options = {QCommandLineOption(QStringLiteral("repair"), QString()), bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        if (!arguments.positionalArguments().isEmpty())
            return usageError;

        const QString path = bookPath(context, arguments);
        requireBook(path);
        BookCheck check;
        openWithBookPassword(context, path, [&](const QString& password) {
            if (arguments.isSet(QStringLiteral("repair"))) {
                rebuildSearchIndex(path, password);
                context.out << "Indice di ricerca ricostruito.\n";
            }
            check = checkBook(path, password);
        });
        printReport(context, path, check);
        for (const QString& note : check.notes)
            context.out << "Nota: " << note << '\n';
        if (check.isSound()) {
            context.out << "Il database è in ordine.\n";
            return 0;
        }
        for (const QString& fault : check.faults)
            reportError(context, fault);
        reportError(context, QStringLiteral("il database non è in ordine."));
        return 1;
    };
    return command;
}

} // namespace vant
