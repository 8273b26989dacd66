#include "store/book_maintenance.h"
#include "store/book_password_notes.h"
#include "store/password_sources.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace vant {

namespace {

// A copy opens the way its book does: where the book has a password of its own, the copy gets
// a note and an entry in the desktop's keyring of its own.
void keepPasswordForCopy(const ToolContext& context, const QString& path, const QString& password,
                         const QString& destination) {
    if (context.sources && context.sources->notes().hasOwnPassword(path))
        context.sources->keep(destination, password);
}

// The copy's file: the destination itself, or in a folder a new name of the book's with the day
// in it, "db_vant-2027-03-05.mdb", then "db_vant-2027-03-05-2.mdb" and on for more copies that day.
// Nothing is overwritten either way: the copy refuses a name that a file took meanwhile.
QString copyPath(const ToolContext& context, const QString& book, const QString& destination) {
    if (!QFileInfo(destination).isDir())
        return destination;
    const QFileInfo bookFile(book);
    const QString suffix = bookFile.suffix().isEmpty() ? QStringLiteral("mdb") : bookFile.suffix();
    const QString stem = QStringLiteral("%1-%2").arg(bookFile.completeBaseName(),
                                                     context.today().toString(QStringLiteral("yyyy-MM-dd")));
    const QDir folder(destination);
    QString path = folder.filePath(QStringLiteral("%1.%2").arg(stem, suffix));
    for (int copy = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++copy)
        path = folder.filePath(QStringLiteral("%1-%2.%3").arg(stem, QString::number(copy), suffix));
    return path;
}

} // namespace

Command backupCommand() {
    Command command;
    command.name = QStringLiteral("backup");
    command.help =
        QStringLiteral("Uso: vant-db backup [--db PERCORSO] DESTINAZIONE\n"
                       "  Copia il database in un nuovo file DESTINAZIONE, anche mentre il programma lo usa;\n"
                       "  la copia si apre con la stessa password. Se DESTINAZIONE è una cartella, la copia vi\n"
                       "  prende il nome del database con la data di oggi (db_vant-2027-03-05.mdb, poi\n"
                       "  db_vant-2027-03-05-2.mdb...). Non sovrascrive un file esistente.\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList destinations = arguments.positionalArguments();
        if (destinations.size() != 1 || destinations.first().startsWith(u'-'))
            return usageError;

        const QString path = bookPath(context, arguments);
        requireBook(path);
        const QString destination = copyPath(context, path, absolutePath(destinations.first()));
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
