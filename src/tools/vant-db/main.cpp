#include "store/database_file.h"
#include "vant_db_command.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    return vant::runVantDb(arguments, QCoreApplication::applicationDirPath(), vant::databasePassword(), out, err);
}
