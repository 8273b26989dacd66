#include "support/pseudo_terminal.h"

#include "support/tool_run.h"

#include <QProcess>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vant::test {

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return;
    const char* name = ::ptsname(master_);
    if (name)
        slaveName_ = QByteArray(name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    if (master_ >= 0)
        ::close(master_);
}

void PseudoTerminal::startTool(QProcess& process, const QProcessEnvironment& environment,
                               const QStringList& arguments) const {
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([slaveName = slaveName_] {
        const int slave = ::open(slaveName.constData(), O_RDWR | O_NOCTTY);
        if (slave >= 0)
            ::dup2(slave, STDIN_FILENO);
    });
    process.start(toolBinaryPath, arguments);
}

bool PseudoTerminal::type(const QByteArray& keys) {
    return ::write(master_, keys.constData(), keys.size()) == keys.size();
}

QByteArray PseudoTerminal::shown() {
    QByteArray all;
    char buffer[512];
    ssize_t count;
    while ((count = ::read(master_, buffer, sizeof buffer)) > 0)
        all.append(buffer, count);
    return all;
}

bool waitForError(QProcess& process, QString& shown, const QString& text) {
    process.setReadChannel(QProcess::StandardError);
    while (!shown.contains(text)) {
        if (!process.waitForReadyRead(60000))
            return false;
        shown += QString::fromUtf8(process.readAllStandardError());
    }
    return true;
}

} // namespace vant::test
