#pragma once

#include "support/test_book.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QProcess;

namespace vant {
class BookPasswordNotes;
class DesktopNotifier;
class SecretStore;
} // namespace vant

namespace vant::test {

// The tool's binary in the build.
inline const QString toolBinaryPath = QStringLiteral(VANT_BINARY_DIR "/vant-db");

// What a run of the companion tool gave: whether it ended by itself, its exit code, and its two
// streams.
struct ToolRun {
    bool finished = true;
    int code = -1;
    QString out;
    QString err;
    // Standard output as the binary wrote it.
    QByteArray outBytes;

    // Whether either stream holds the text, as a password must never be.
    bool shows(const QString& text) const { return out.contains(text) || err.contains(text); }
};

// What the tool run in-process is given besides its arguments.
struct InProcessOptions {
    // The tool's folder, where its default book is; empty for a fresh folder of the run's own.
    QString programFolder{};
    // The tool's own path, as the login entry names it.
    QString toolPath{};
    // The password of every book, unless secrets is set.
    QString password = TestBook::password;
    // The desktop's secret store: where set, a book's password is found as the tool finds it, from
    // VANT_DB_PASSWORD or this store, and "passwd" keeps the new one there.
    SecretStore* secrets = nullptr;
    // Which books have a password of their own, with secrets; a fresh note of the run's own where
    // not set.
    BookPasswordNotes* notes = nullptr;
    // The standard input.
    QString input{};
    // The day and the moment the tool sees; the system's where not valid.
    QDate today{};
    QDateTime now{};
    // Where "today --notify" goes; the session bus's service when not set.
    DesktopNotifier* notifier = nullptr;
    // How a click on that notice starts the program; the real start when not set.
    std::function<bool(const QString& program)> startProgram{};
    // Whether a server's name has no address; the system's resolver when not set.
    std::function<bool(const QString& host)> findsNoHost{};
    // How many bytes of events an export sorts in memory at a time; the tool's own when not set.
    qsizetype exportMemory = 0;
};

// Runs the whole tool in-process, its streams on buffers.
ToolRun runInProcess(const QStringList& arguments, const InProcessOptions& options = {});

// The environment of a tool process: this one's, with VANT_DB_PASSWORD as given or removed.
QProcessEnvironment toolEnvironment(const std::optional<QString>& password = TestBook::password);

// Runs the tool's binary, or program, to its end.
ToolRun runBinary(const QStringList& arguments, const QProcessEnvironment& environment = toolEnvironment(),
                  const QString& workingFolder = QString(), const QString& program = toolBinaryPath);

// Waits up to a minute for a started process of the tool and takes what it gave; a process that
// did not end by itself adds why to err.
ToolRun finishToolRun(QProcess& process);

} // namespace vant::test
