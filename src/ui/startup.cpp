#include "ui/startup.h"

#include "core/error.h"
#include "store/event_store.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vant {

namespace {

// A path as it can be pasted into a shell.
QString shellQuoted(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The companion tool beside the program when it is there, otherwise as found on the path.
QString toolCommand() {
    const QString beside =
        QStandardPaths::findExecutable(QStringLiteral("vant-db"), {QCoreApplication::applicationDirPath()});
    return beside.isEmpty() ? QStringLiteral("vant-db") : shellQuoted(QDir::toNativeSeparators(beside));
}

// The failure to open the book, told with the file it is about and, for a missing file, how to
// make an empty one.
Error openFailure(const Error& error, const QString& path) {
    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QString description = error.description() + QStringLiteral("\n\nFile: ") + shownPath;
    if (!QFileInfo::exists(path))
        description += QStringLiteral("\n\nIl file non esiste. Per crearne uno vuoto:\n%1 create %2")
                           .arg(toolCommand(), shellQuoted(shownPath));
    return Error(error.number(), description);
}

} // namespace

std::unique_ptr<MainWindow> startProgram(EventStore& store, const StartupSettings& settings, const Clock& clock,
                                         MessageBoxes& messages, LinePrinter& printer) {
    try {
        try {
            store.open(settings.databasePath, settings.password, settings.lockWait);
        } catch (const std::exception& failure) {
            throw openFailure(Error::from(failure), settings.databasePath);
        }
        auto window = std::make_unique<MainWindow>(store, clock, messages, printer);
        window->start();
        return window;
    } catch (const std::exception& failure) {
        showError(messages, Error::from(failure));
        return nullptr;
    }
}

} // namespace vant
