#include "core/private_memory.h"
#include "core/program_file.h"
#include "store/book_password_notes.h"
#include "store/keychain_secret_store.h"
#include "store/password_sources.h"
#include "tools/vant-db/dbus_types.h"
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
    // Before the keychain or the notifier may reach the session bus.
    vant::registerDbusTypesFirst();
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
    // A notification at login must not wait for a keyring that the session has yet to unlock.
    const bool atLogin = arguments.contains(QStringLiteral("--notify"));
    vant::KeychainSecretStore secrets(vant::KeychainSecretStore::defaultService,
                                      atLogin ? vant::KeychainSecretStore::lockedWait
                                              : vant::KeychainSecretStore::defaultTimeout);
    vant::BookPasswordNotes notes;
    vant::PasswordSources sources(secrets, notes);
    vant::ToolContext context{.programFolder = toolPath.isEmpty() ? QString() : QFileInfo(toolPath).absolutePath(),
                              .toolPath = toolPath,
                              .legacyReader = toolPath,
                              .password = {},
                              .in = in,
                              .out = out,
                              .err = err,
                              .secrets = &secrets,
                              .sources = &sources};
    // A book still to be made gets this; one that is there is opened through the sources.
    context.password = [](const QString&) { return vant::environmentPassword().value_or(vant::defaultBookPassword()); };
    return vant::runVantDb(arguments, context);
}
