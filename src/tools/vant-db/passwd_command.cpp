#include "core/error.h"
#include "store/book_lock.h"
#include "store/book_maintenance.h"
#include "store/password_sources.h"
#include "store/secret_store.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/password_reader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace vant {

namespace {

int changePassword(const ToolContext& context, const QString& path) {
    if (!QFileInfo::exists(path)) {
        reportError(context, QStringLiteral("il database %1 non esiste.").arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    // A program that has the book open would find it under a key it does not know.
    BookLock lock(path);
    if (lock.tryLock() != BookLock::Outcome::Locked)
        throw lock.refusal();
    const PasswordReader reader(context);
    // The current password is asked for only when no source has it.
    std::optional<QString> current;
    if (context.sources)
        current = context.sources->find(path, [&path](const QString& password) { return opensBook(path, password); });
    if (!current) {
        current = reader.read(QStringLiteral("Password attuale: "));
        if (!current) {
            reportError(context, QStringLiteral("manca la password attuale."));
            return 1;
        }
        if (current->isEmpty()) {
            reportError(context, QStringLiteral("la password attuale non può essere vuota: un database di Vant ha "
                                                "sempre una password (all'inizio quella del vecchio programma)."));
            return 1;
        }
        verifyBookPassword(path, *current);
    }
    const std::optional<QString> replacement = reader.read(QStringLiteral("Nuova password: "));
    const std::optional<QString> repeated =
        replacement ? reader.read(QStringLiteral("Ripetere la nuova password: ")) : std::nullopt;
    if (!replacement || !repeated) {
        reportError(context, QStringLiteral("manca la nuova password."));
        return 1;
    }
    if (replacement->isEmpty()) {
        reportError(context, QStringLiteral("la nuova password non può essere vuota."));
        return 1;
    }
    if (*replacement != *repeated) {
        reportError(context, QStringLiteral("le due nuove password non coincidono."));
        return 1;
    }
    // The note and the pending password go first, so that a change killed after its new key is in
    // place is still found by the sources.
    const bool pendingKept = context.sources && context.sources->prepareChange(path, *replacement);
    try {
        changeBookPassword(path, *current, *replacement);
    } catch (...) {
        // The book still opens with the current password, which the store keeps as it was.
        if (pendingKept)
            context.sources->secrets().remove(pendingSecretKey(path));
        throw;
    }
    context.out << "Password del database " << QDir::toNativeSeparators(path) << " cambiata.\n";
    // The change stands either way: the book is already under its new key.
    if (context.sources && context.sources->keep(path, *replacement))
        context.out << "La nuova password è conservata nel portachiavi del desktop.\n";
    else
        reportError(context, QStringLiteral("attenzione: nessun portachiavi del desktop raggiungibile, la nuova "
                                            "password non è stata conservata. Per aprire il database impostare "
                                            "VANT_DB_PASSWORD con la nuova password."));
    if (environmentPassword())
        reportError(context, QStringLiteral("attenzione: VANT_DB_PASSWORD è impostata e vale prima del "
                                            "portachiavi: aggiornarla con la nuova password."));
    return 0;
}

} // namespace

Command passwdCommand() {
    Command command;
    command.name = QStringLiteral("passwd");
    command.help =
        QStringLiteral("Uso: vant-db passwd [--db PERCORSO]\n"
                       "  Cambia la password del database: chiede due volte la nuova, e prima quella attuale se\n"
                       "  non la trova da sé (da un terminale senza mostrarle, altrimenti una riga ciascuna\n"
                       "  dallo standard input) e conserva la nuova nel portachiavi del desktop. Chiudere\n"
                       "  prima il programma.\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        if (!arguments.positionalArguments().isEmpty())
            return usageError;
        return changePassword(context, bookPath(context, arguments));
    };
    return command;
}

} // namespace vant
