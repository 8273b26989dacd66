// vant-startup-child: one start-up of the program as main() makes it, in a process of its own, for
// vant-bench to run on the desktops it sets up. It reports its own time, from main() to today's
// list painted, on standard output as "startup NS". Two helpers for the same session: "write KEY
// PASSWORD" keeps an entry in the secret store, and "read KEY" times one bare ReadPasswordJob.
#include "bench_fakes.h"
#include "book_generator.h"
#include "store/book_password_notes.h"
#include "store/event_store.h"
#include "store/keychain_secret_store.h"
#include "store/password_sources.h"
#include "ui/main_window.h"
#include "ui/password_prompt.h"
#include "ui/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <cstdio>
#include <qt6keychain/keychain.h>

namespace {

// A start-up that had to ask has no time to report: the sources did not open the book.
class RefusingPrompt final : public vant::PasswordPrompt {
public:
    std::optional<vant::PasswordAnswer> ask(const QString&, bool, const QString&) override {
        asked = true;
        return std::nullopt;
    }
    bool asked = false;
};

// With a password given, the sources are not asked: the start-up that the others are measured by.
int startUp(const QElapsedTimer& sinceMain, const QString& book, const QString& notesFile,
            const QString& givenPassword) {
    vant::EventStore store;
    vant::bench::FixedClock clock;
    vant::bench::AnsweringMessageBoxes messages;
    vant::bench::DiscardingPrinter printer;
    vant::KeychainSecretStore secrets(vant::KeychainSecretStore::defaultService, vant::KeychainSecretStore::lockedWait);
    vant::BookPasswordNotes notes(notesFile);
    vant::PasswordSources sources(secrets, notes);
    RefusingPrompt prompt;
    const vant::StartupSettings settings{book, givenPassword, vant::OpenOptions::defaultLockWait, &sources, &prompt};
    const std::unique_ptr<vant::MainWindow> window = vant::startProgram(store, settings, clock, messages, printer);
    if (!window) {
        std::fprintf(stderr, "start-up failed%s: %s\n", prompt.asked ? " (asked for the password)" : "",
                     qPrintable(messages.failure));
        return 1;
    }
    QCoreApplication::processEvents();
    auto* list = window->findChild<QTableView*>(QStringLiteral("lsteve"));
    if (!list)
        return 1;
    list->viewport()->repaint();
    std::printf("startup %lld\n", static_cast<long long>(sinceMain.nsecsElapsed()));
    return 0;
}

int readOnce(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(vant::KeychainSecretStore::defaultService);
    job->setKey(key);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    job->start();
    loop.exec();
    const qint64 elapsed = timer.nsecsElapsed();
    if (job->error() != QKeychain::NoError)
        return 1;
    std::printf("read %lld\n", static_cast<long long>(elapsed));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    const qint64 applicationReady = sinceMain.nsecsElapsed();
    const QStringList arguments = QCoreApplication::arguments();
    if ((arguments.size() == 4 || arguments.size() == 5) && arguments[1] == u"startup") {
        // What Qt's own start takes, the same for every program, apart from the book's.
        std::printf("application %lld\n", static_cast<long long>(applicationReady));
        return startUp(sinceMain, arguments[2], arguments[3], arguments.value(4));
    }
    if (arguments.size() == 4 && arguments[1] == u"write")
        return vant::KeychainSecretStore(vant::KeychainSecretStore::defaultService, std::chrono::seconds(20))
                       .write(arguments[2], arguments[3])
                   ? 0
                   : 1;
    if (arguments.size() == 3 && arguments[1] == u"read")
        return readOnce(arguments[2]);
    std::fprintf(stderr, "usage: vant-startup-child startup BOOK NOTES [PASSWORD] | write KEY PASSWORD | read KEY\n");
    return 2;
}
