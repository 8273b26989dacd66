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
    const vant::ToolContext context{
        .programFolder = QCoreApplication::applicationDirPath(),
        .toolPath = QCoreApplication::applicationFilePath(),
        .password = [&secrets](const QString& path) { return vant::bookPassword(path, secrets); },
        .in = in,
        .out = out,
        .err = err,
        .secrets = &secrets};
    return vant::runVantDb(arguments, context);
}
