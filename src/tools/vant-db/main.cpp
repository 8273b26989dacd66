#include "store/keychain_secret_store.h"
#include "store/password_sources.h"
#include "tools/vant-db/vant_db_command.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    vant::KeychainSecretStore secrets;
    const vant::ToolContext context{QCoreApplication::applicationDirPath(),
                                    QCoreApplication::applicationFilePath(),
                                    [&secrets](const QString& path) { return vant::bookPassword(path, secrets); },
                                    in,
                                    out,
                                    err,
                                    [] { return QDate::currentDate(); },
                                    nullptr,
                                    &secrets};
    return vant::runVantDb(arguments, context);
}
