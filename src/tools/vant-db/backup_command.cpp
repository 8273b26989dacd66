#include "store/book_maintenance.h"
#include "store/book_password_notes.h"
#include "store/password_sources.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>

namespace vant {

namespace {

// A copy opens the way its book does: where the book has a password of its own, the copy gets
// a note and an entry in the desktop's keyring of its own.
void keepPasswordForCopy(const ToolContext& context, const QString& path, const QString& password,
                         const QString& destination) {
    if (context.sources && context.sources->notes().hasOwnPassword(path))
        context.sources->keep(destination, password);
}

} // namespace

Command backupCommand() {
    Command command;
    command.name = QStringLiteral("backup");
    command.help =
        QStringLiteral("Uso: vant-db backup [--db PERCORSO] DESTINAZIONE\n"
                       "  Copia il database in un nuovo file DESTINAZIONE, anche mentre il programma lo usa;\n"
                       "  la copia si apre con la stessa password. Non sovrascrive un file esistente.\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList destinations = arguments.positionalArguments();
        if (destinations.size() != 1 || destinations.first().startsWith(u'-'))
            return usageError;

        const QString path = bookPath(context, arguments);
        const QString destination = absolutePath(destinations.first());
        requireBook(path);
        const QString password =
            openWithBookPassword(context, path, [&](const QString& key) { backupBook(path, key, destination); });
        keepPasswordForCopy(context, path, password, destination);
        context.out << "Copiato il database " << QDir::toNativeSeparators(path) << " in "
                    << QDir::toNativeSeparators(destination) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
