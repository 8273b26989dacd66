#include "core/private_memory.h"
#include "core/program_file.h"
#include "store/keychain_secret_store.h"
#include "store/password_sources.h"
#include "tools/vant-db/legacy_reader.h"
#include "tools/vant-db/vant_db_command.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>
#include <optional>

int main(int argc, char** argv) {
    vant::keepMemoryPrivate();
    if (argc == 3 && std::strcmp(argv[1], vant::legacyReaderCommand) == 0)
        return vant::serveLegacyReader(argv[2]);
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // From the bytes themselves: arguments() turns a name that is not valid UTF-8 into another one.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const std::optional<QString> argument = vant::nameFromBytes(QByteArray(argv[i]));
        if (!argument) {
            err << "vant-db: l'argomento " << QString::fromUtf8(argv[i])
                << " non è un testo UTF-8 valido: un file con questo nome non si può indicare.\n";
            return vant::usageError;
        }
        arguments << *argument;
    }
    // Empty when not known: the default book is then refused, never looked for in "/".
    const QString toolPath = vant::runningProgramFile();
    vant::KeychainSecretStore secrets;
    const vant::ToolContext context{
        .programFolder = toolPath.isEmpty() ? QString() : QFileInfo(toolPath).absolutePath(),
        .toolPath = toolPath,
        .legacyReader = toolPath,
        .password = [&secrets](const QString& path) { return vant::bookPassword(path, secrets); },
        .in = in,
        .out = out,
        .err = err,
        .secrets = &secrets};
    return vant::runVantDb(arguments, context);
}
