#include "store/database_file.h"
#include "vant_db_command.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const vant::ToolContext context{QCoreApplication::applicationDirPath(),
                                    QCoreApplication::applicationFilePath(),
                                    [](const QString&) { return vant::databasePassword(); },
                                    in,
                                    out,
                                    err,
                                    [] { return QDate::currentDate(); }};
    return vant::runVantDb(arguments, context);
}
