#include "ui/first_paint_exit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace vant {

namespace {

// Milliseconds since the process started: its start in clock ticks after boot, from /proc.
double msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold blanks, in brackets; starttime is the 22nd.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startSeconds = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startSeconds) * 1000.0;
}

qint64 peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

bool FirstPaintExit::requested() {
    return !qEnvironmentVariableIsEmpty("VANT_EXIT_AFTER_FIRST_PAINT");
}

FirstPaintExit::FirstPaintExit(QWidget& listViewport)
    : QObject(&listViewport) {
    listViewport.installEventFilter(this);
}

bool FirstPaintExit::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::Paint || painted_)
        return false;
    painted_ = true;
    // Once this paint is done.
    QTimer::singleShot(0, this, [] {
        std::printf("first_paint_ms=%.1f peak_rss_kb=%lld\n", msSinceProcessStart(), peakRssKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return false;
}

} // namespace vant
