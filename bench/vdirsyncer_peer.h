#pragma once

#include "measured_process.h"

#include <QTemporaryDir>
#include <QUrl>

namespace vant::bench {

// Debian's vdirsyncer syncing a folder of .ics files with one calendar, in a folder of its own
// with its configuration and status.
class VdirsyncerPeer {
public:
    VdirsyncerPeer(const QUrl& calendarUrl, const QString& user, const QString& password);

    // Where its .ics files go.
    QString folder() const;
    // The discovery that comes before the first sync: it asks y/N, and is answered yes.
    ProcessRun discover();
    ProcessRun sync();

private:
    QTemporaryDir home_;
};

} // namespace vant::bench
