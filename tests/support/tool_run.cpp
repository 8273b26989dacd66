#include "support/tool_run.h"

#include <QProcess>

namespace vant::test {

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
