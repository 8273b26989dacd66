#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vant::bench {

// What a process of its own took: its times as the kernel counted them when it was waited for.
struct ProcessRun {
    int exitCode = -1; // -1 when it did not exit on its own
    qint64 wallNs = 0; // from before the spawn to after the wait
    // User plus system time of the process and of the children it waited for.
    qint64 cpuNs = 0;
    // The process's own peak resident memory (VmHWM), read every millisecond while it ran.
    qint64 peakRssKb = 0;
    QByteArray out;
    QByteArray err;

    double wallMs() const { return double(wallNs) / 1e6; }
    double cpuMs() const { return double(cpuNs) / 1e6; }
};

// Runs program with arguments, the environment with `environment` ("NAME=value") set over this
// process's own, its standard input read from inputFile (/dev/null when empty), and waits for it.
// Throws Error when it cannot be started.
ProcessRun runMeasured(const QString& program, const QStringList& arguments, const QStringList& environment = {},
                       const QString& inputFile = {});

} // namespace vant::bench
