#include "vdirsyncer_peer.h"

#include "core/error.h"

#include <QDir>
#include <QFile>

namespace vant::bench {

namespace {

// Debian's: the python3 on PATH may be another one, without Debian's modules.
const QString vdirsyncer = QStringLiteral("/usr/bin/vdirsyncer");

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Error(ErrorNumber::internal, QStringLiteral("cannot write %1").arg(path));
}

} // namespace

VdirsyncerPeer::VdirsyncerPeer(const QUrl& calendarUrl, const QString& user, const QString& password) {
    if (!home_.isValid() || !QDir().mkpath(folder()))
        throw Error(ErrorNumber::internal, QStringLiteral("no folder for vdirsyncer"));
    // One collection each side: the folder and the calendar itself.
    const QString config = QStringLiteral(R"([general]
status_path = "%1/status/"

[pair bench]
a = "bench_local"
b = "bench_remote"
collections = null

[storage bench_local]
type = "filesystem"
path = "%2/"
fileext = ".ics"

[storage bench_remote]
type = "caldav"
url = "%3"
username = "%4"
password = "%5"
)")
                               .arg(home_.path(), folder(), calendarUrl.toString(), user, password);
    write(home_.filePath(QStringLiteral("config")), config.toUtf8());
    write(home_.filePath(QStringLiteral("yes")), QByteArray("y\n").repeated(100));
}

QString VdirsyncerPeer::folder() const {
    return home_.filePath(QStringLiteral("local"));
}

ProcessRun VdirsyncerPeer::discover() {
    return runMeasured(vdirsyncer,
                       {QStringLiteral("-c"), home_.filePath(QStringLiteral("config")), QStringLiteral("discover")}, {},
                       home_.filePath(QStringLiteral("yes")));
}

ProcessRun VdirsyncerPeer::sync() {
    return runMeasured(vdirsyncer,
                       {QStringLiteral("-c"), home_.filePath(QStringLiteral("config")), QStringLiteral("sync")});
}

} // namespace vant::bench
