#include "core/error.h"
#include "store/book_maintenance.h"
#include "store/password_sources.h"
#include "store/secret_store.h"
#include "tools/vant-db/commands.h"

#include <QDir>

namespace vant {

namespace {

// A copy opens the way its book does: where the book's password is in the desktop's keyring,
// the copy gets an entry of its own.
void keepPasswordForCopy(const ToolContext& context, const QString& path, const QString& password,
                         const QString& destination) {
    if (!context.secrets)
        return;
    const SecretLookup book = context.secrets->read(secretKey(path));
    if (book.password == password)
        context.secrets->write(secretKey(destination), password);
}

} // namespace

Command backupCommand() {
    Command command;
    command.name = QStringLiteral("backup");
    command.help =
        QStringLiteral("Uso: vant-db backup [--db PERCORSO] DESTINAZIONE\n"
                       "  Copia il database in un nuovo file DESTINAZIONE, anche mentre il programma lo usa;\n"
                       "  la copia si apre con la stessa password. Non sovrascrive un file esistente.\n");
    command.run = [help = command.help](const ToolContext& context, const QStringList& arguments) {
        QStringList rest = arguments;
        const QString path = bookPath(context, rest);
        if (rest.size() != 1 || rest.first().startsWith(u'-'))
            return usageFailure(context, help);

        const QString destination = absolutePath(rest.first());
        const QString password = context.password(path);
        try {
            backupBook(path, password, destination);
        } catch (const Error& error) {
            reportError(context, error.description());
            return 1;
        }
        keepPasswordForCopy(context, path, password, destination);
        context.out << "Copiato il database " << QDir::toNativeSeparators(path) << " in "
                    << QDir::toNativeSeparators(destination) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
