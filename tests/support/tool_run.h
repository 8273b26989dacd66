#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

namespace vant::test {

// What a run of the companion tool gave: whether it ended by itself, its exit code, and its two
// streams.
struct ToolRun {
    bool finished = true;
    int code = -1;
    QString out;
    QString err;
    QByteArray outBytes;

    // Whether either stream holds the text, as a password must never be.
    bool shows(const QString& text) const { return out.contains(text) || err.contains(text); }
};

// Waits up to a minute for a started process of the tool and takes what it gave; a process that
// did not end by itself adds why to err.
ToolRun finishToolRun(QProcess& process);

} // namespace vant::test
