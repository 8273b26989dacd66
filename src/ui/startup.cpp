#include "ui/startup.h"

#include "core/clock.h"
#include "core/error.h"
#include "store/book_file.h"
#include "store/book_lock.h"
#include "store/event_store.h"
#include "store/password_sources.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/password_prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <optional>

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

// How the book may be opened under its lock: nothing when another program has it.
std::optional<OpenOptions::Access> accessUnder(BookLock& lock, const QString& path) {
    switch (lock.tryLock()) {
    case BookLock::Outcome::Locked:
        return OpenOptions::accessFor(path);
    case BookLock::Outcome::HeldElsewhere:
        return std::nullopt;
    case BookLock::Outcome::CannotLock:
        // No lock can be made where the folder cannot be written, and no change could be saved
        // there either: the book is only read.
        return OpenOptions::Access::ReadOnly;
    }
    return std::nullopt;
}

// Opens the book with the password given, or from the sources, or as typed. False when the user
// cancelled.
bool openBook(EventStore& store, const StartupSettings& settings, const OpenOptions& options) {
    const QString& path = settings.bookPath;
    const auto opens = [&](const QString& password) {
        try {
            store.open(path, password, options);
            return true;
        } catch (const Error& failure) {
            if (!refusesKey(failure))
                throw;
            return false;
        }
    };
    if (!settings.password.isEmpty() || !settings.sources) {
        if (!opens(settings.password))
            throw refusedBook(path);
        return true;
    }
    // No password opens what is plainly no book: neither the store nor the user is asked.
    if (isPlainlyNoBook(path))
        throw refusedBook(path);
    PasswordSources& sources = *settings.sources;
    if (sources.find(path, opens))
        return true;
    if (!settings.prompt)
        throw refusedBook(path);
    QString problem;
    for (int tries = 0; tries < passwordTries; ++tries) {
        // A store that did not answer is not offered: it may be locked, waiting for its own dialog.
        const bool offerRemember = sources.storeReachable();
        const std::optional<PasswordAnswer> answer = settings.prompt->ask(path, offerRemember, problem);
        if (!answer)
            return false;
        if (!answer->password.isEmpty() && opens(answer->password)) {
            if (offerRemember && answer->remember)
                sources.keep(path, answer->password);
            return true;
        }
        problem = QStringLiteral("Password errata.");
    }
    throw refusedBook(path);
}

} // namespace

std::unique_ptr<MainWindow> startProgram(EventStore& store, const StartupSettings& settings, const Clock& clock,
                                         MessageBoxes& messages, LinePrinter& printer) {
    try {
        if (settings.bookPath.isEmpty())
            throw Error(ErrorNumber::fileNotFound, programFolderUnknown());
        auto lock = std::make_unique<BookLock>(settings.bookPath);
        const std::optional<OpenOptions::Access> access = accessUnder(*lock, settings.bookPath);
        if (!access)
            throw lock->refusal();
        try {
            if (!openBook(store, settings, {settings.lockWait, *access}))
                return nullptr;
        } catch (const std::exception& failure) {
            throw openFailure(Error::from(failure), settings.bookPath);
        }
        auto window = std::make_unique<MainWindow>(store, clock, messages, printer);
        window->keepBookLock(std::move(lock));
        window->start();
        // After today's list: the long lists need the counts only when the user opens one.
        store.countAhead(clock.today());
        return window;
    } catch (const std::exception& failure) {
        showError(messages, Error::from(failure));
        return nullptr;
    }
}

} // namespace vant
