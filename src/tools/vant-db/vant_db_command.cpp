#include "vant_db_command.h"

#include "core/error.h"
#include "store/database_file.h"
#include "store/event_store.h"

#include <QDir>

namespace vant {

namespace {

constexpr int usageError = 2;

void usage(QTextStream& stream) {
    stream << "Uso: vant-db create [PERCORSO]\n"
              "  Crea un database vuoto (predefinito: db_vant.mdb accanto al programma).\n";
}

} // namespace

int runVantDb(const QStringList& arguments, const QString& programFolder, const QString& password, QTextStream& out,
              QTextStream& err) {
    if (arguments.size() == 1 && (arguments[0] == u"--help" || arguments[0] == u"-h")) {
        usage(out);
        return 0;
    }
    if (arguments.isEmpty() || arguments[0] != u"create" || arguments.size() > 2) {
        usage(err);
        return usageError;
    }
    const QString path = arguments.size() == 2 ? QDir::cleanPath(QDir::current().absoluteFilePath(arguments[1]))
                                               : databasePath(programFolder);
    try {
        EventStore::create(path, password);
    } catch (const Error& error) {
        err << "vant-db: " << error.description() << '\n';
        return 1;
    }
    out << "Creato il database vuoto " << QDir::toNativeSeparators(path) << '\n';
    return 0;
}

} // namespace vant
