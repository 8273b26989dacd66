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
#include <QScopeGuard>
#include <QStandardPaths>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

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

// Linux places a new thread on the processor of the thread that starts it, and moves it only at
// a later tick of the scheduler: until then the two share one processor, each at half speed.
// The thread is kept off this thread's processor where there is another.
void runElsewhere(std::thread& thread) {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int here = sched_getcpu();
    if (here < 0 || pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0)
        return;
    CPU_CLR(here, &allowed);
    if (CPU_COUNT(&allowed) > 0)
        pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
#else
    Q_UNUSED(thread);
#endif
}

// Tries passwords on another thread, one at a time, and reads today's list there as soon as one
// opens the book: the key derivation, most of a start-up, leaves this thread free meanwhile. The
// store is used by one thread at a time, since each trial is waited for.
class BackgroundOpening {
public:
    // meanwhile runs on this thread while each password is tried.
    BackgroundOpening(EventStore& store, const QString& path, const OpenOptions& options, QDate today,
                      std::function<void()> meanwhile)
        : store_(store)
        , path_(path)
        , options_(options)
        , today_(today)
        , meanwhile_(std::move(meanwhile)) {}

    // Whether the password opens the book; any failure but a refused key is thrown.
    bool opens(const QString& password) {
        std::packaged_task<bool()> trial([this, password] { return openAndList(password); });
        std::future<bool> opened = trial.get_future();
        std::thread worker;
        try {
            worker = std::thread([&trial] { trial(); });
        } catch (const std::system_error&) {
            // No thread to be had: the trial runs here, only later.
            meanwhile_();
            trial();
            return opened.get();
        }
        runElsewhere(worker);
        const auto joined = qScopeGuard([&worker] { worker.join(); });
        meanwhile_();
        return opened.get();
    }

    // Today's list as it was read once the book opened. Throws the read's failure.
    TodaysList takeTodaysList() {
        if (listFailure_)
            std::rethrow_exception(listFailure_);
        return std::move(*listed_);
    }

private:
    bool openAndList(const QString& password) {
        try {
            store_.open(path_, password, options_);
        } catch (const Error& failure) {
            if (!refusesKey(failure))
                throw;
            return false;
        }
        try {
            listed_ = TodaysList{today_, store_.rollForward(today_)};
        } catch (...) {
            listFailure_ = std::current_exception();
        }
        return true;
    }

    EventStore& store_;
    const QString& path_;
    const OpenOptions options_;
    const QDate today_;
    const std::function<void()> meanwhile_;
    std::optional<TodaysList> listed_;
    std::exception_ptr listFailure_;
};

// Opens the book with the password given, or from the sources, or as typed. False when the user
// cancelled.
bool openBook(const StartupSettings& settings, const PasswordTrial& opens) {
    const QString& path = settings.bookPath;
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
        // Built, and drawn once unseen, while the first password is tried; gone before any message of
        // a failure.
        std::unique_ptr<MainWindow> window;
        BackgroundOpening opening(store, settings.bookPath, {settings.lockWait, *access}, clock.today(), [&] {
            if (window)
                return;
            window = std::make_unique<MainWindow>(store, clock, messages, printer);
            window->buildIndex();
            window->prepareFirstPaint();
        });
        try {
            if (!openBook(settings, [&opening](const QString& password) { return opening.opens(password); }))
                return nullptr;
        } catch (const std::exception& failure) {
            throw openFailure(Error::from(failure), settings.bookPath);
        }
        window->keepBookLock(std::move(lock));
        window->start(opening.takeTodaysList());
        window->startSync(settings.syncSecrets);
        return window;
    } catch (const std::exception& failure) {
        showError(messages, Error::from(failure));
        return nullptr;
    }
}

} // namespace vant
