#include "support/tool_run.h"

#include "store/password_sources.h"
#include "tools/vant-db/vant_db_command.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace vant::test {

ToolRun runInProcess(const QStringList& arguments, const InProcessOptions& options) {
    const QTemporaryDir ownFolder;
    QString input = options.input;
    QTextStream in(&input, QIODevice::ReadOnly);
    ToolRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    ToolContext context{.programFolder = options.programFolder.isEmpty() ? ownFolder.path() : options.programFolder,
                        .toolPath = options.toolPath,
                        .legacyReader = toolBinaryPath,
                        .password = [password = options.password](const QString&) { return password; },
                        .in = in,
                        .out = out,
                        .err = err,
                        .notifier = options.notifier,
                        .secrets = options.secrets};
    if (SecretStore* secrets = options.secrets)
        context.password = [secrets](const QString& path) { return bookPassword(path, *secrets); };
    if (const QDate today = options.today; today.isValid())
        context.today = [today] { return today; };
    if (const QDateTime now = options.now; now.isValid())
        context.now = [now] { return now; };
    run.code = runVantDb(arguments, context);
    out.flush();
    err.flush();
    return run;
}

QProcessEnvironment toolEnvironment(const std::optional<QString>& password) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VANT_DB_PASSWORD"));
    if (password)
        environment.insert(QStringLiteral("VANT_DB_PASSWORD"), *password);
    return environment;
}

ToolRun runBinary(const QStringList& arguments, const QProcessEnvironment& environment, const QString& workingFolder,
                  const QString& program) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    return finishToolRun(process);
}

ToolRun finishToolRun(QProcess& process) {
    ToolRun run;
    run.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    run.code = process.exitCode();
    run.outBytes = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (!run.finished)
        run.err += process.errorString();
    return run;
}

} // namespace vant::test
