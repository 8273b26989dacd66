#include "support/tool_run.h"

#include "store/book_password_notes.h"
#include "store/password_sources.h"
#include "tools/vant-db/vant_db_command.h"

#include <QDir>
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
    BookPasswordNotes ownNotes(QDir(ownFolder.path()).filePath(QStringLiteral("books.ini")));
    std::optional<PasswordSources> sources;
    if (SecretStore* secrets = options.secrets) {
        sources.emplace(*secrets, options.notes ? *options.notes : ownNotes);
        context.sources = &*sources;
        context.password = [](const QString&) { return environmentPassword().value_or(defaultBookPassword()); };
    }
    if (options.startProgram)
        context.startProgram = options.startProgram;
    if (options.findsNoHost)
        context.findsNoHost = options.findsNoHost;
    if (const QDate today = options.today; today.isValid())
        context.today = [today] { return today; };
    if (const QDateTime now = options.now; now.isValid())
        context.now = [now] { return now; };
    if (options.exportMemory > 0)
        context.exportMemory = options.exportMemory;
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
