#include "measured_process.h"

#include "core/error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vant::bench {

namespace {

std::vector<char*> pointersTo(std::vector<QByteArray>& bytes) {
    std::vector<char*> all;
    for (QByteArray& each : bytes)
        all.push_back(each.data());
    all.push_back(nullptr);
    return all;
}

qint64 nanoseconds(const timeval& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_usec) * 1000;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How often a running child's memory is looked at.
constexpr useconds_t pollMicroseconds = 1000;

// VmHWM of /proc/PID/status: the peak resident memory of the program the process now runs.
qint64 highWaterKb(const QString& statusPath) {
    const QByteArray status = contentsOf(statusPath);
    const qsizetype at = status.indexOf("VmHWM:");
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at);
    return status.mid(at + 6, end - at - 6).trimmed().split(' ').value(0).toLongLong();
}

} // namespace

ProcessRun runMeasured(const QString& program, const QStringList& arguments, const QStringList& environment,
                       const QString& inputFile) {
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environmentBytes;
    for (char** variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        const bool replaced = std::any_of(environment.cbegin(), environment.cend(),
                                          [&](const QString& given) { return given.toLocal8Bit().startsWith(name); });
        if (!replaced)
            environmentBytes.push_back(entry);
    }
    for (const QString& variable : environment)
        environmentBytes.push_back(variable.toLocal8Bit());
    std::vector<char*> argv = pointersTo(argumentBytes);
    std::vector<char*> envp = pointersTo(environmentBytes);

    // Outputs go to files: no pipe to keep read while the process runs.
    const QTemporaryDir outputs;
    if (!outputs.isValid())
        throw Error(ErrorNumber::internal, QStringLiteral("no temporary folder for the outputs"));
    const QByteArray outPath = QFile::encodeName(outputs.filePath(QStringLiteral("out")));
    const QByteArray errPath = QFile::encodeName(outputs.filePath(QStringLiteral("err")));
    const QByteArray inPath = inputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    ProcessRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw Error(ErrorNumber::internal, QStringLiteral("cannot start %1").arg(program));
    // ru_maxrss would start from this process's own peak (the address space the spawn shared and
    // exec replaced): the child's own high-water mark is read while it runs instead.
    const QString statusPath = QStringLiteral("/proc/%1/status").arg(child);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t waited = wait4(child, &status, WNOHANG, &usage);
        if (waited == child)
            break;
        if (waited < 0 && errno != EINTR)
            throw Error(ErrorNumber::internal, QStringLiteral("lost %1").arg(program));
        run.peakRssKb = std::max(run.peakRssKb, highWaterKb(statusPath));
        usleep(pollMicroseconds);
    }
    run.wallNs = timer.nsecsElapsed();
    run.cpuNs = nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contentsOf(outputs.filePath(QStringLiteral("out")));
    run.err = contentsOf(outputs.filePath(QStringLiteral("err")));
    return run;
}

} // namespace vant::bench
