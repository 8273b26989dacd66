// vant-db passwd killed at every step: before and after each call to the secret store, and at
// random moments of the re-key. Each time the password sources find a password that opens the
// book, as the program would look for it afterwards, and the book is whole.
#include "core/error.h"
#include "store/book_file.h"
#include "store/book_password_notes.h"
#include "store/event_store.h"
#include "store/password_sources.h"
#include "store/secret_store.h"
#include "support/environment_guard.h"
#include "support/random_kills.h"
#include "support/test_book.h"
#include "support/tool_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vant;
using namespace vant::test;

namespace {

// A secret store of one file per key in a folder, so that what a killed process kept is there
// for the next one. It kills its own process at its step-th step, where each call is two steps:
// before it does anything, and once it is done.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(const QString& folder, int killAtStep = -1)
        : folder_(folder)
        , killAtStep_(killAtStep) {}

    SecretLookup read(const QString& key) override {
        step();
        QFile file(fileOf(key));
        SecretLookup lookup{true, std::nullopt};
        if (file.open(QIODevice::ReadOnly))
            lookup.password = QString::fromUtf8(file.readAll());
        step();
        return lookup;
    }
    bool write(const QString& key, const QString& password) override {
        step();
        QSaveFile file(fileOf(key));
        const bool written = file.open(QIODevice::WriteOnly) && file.write(password.toUtf8()) >= 0 && file.commit();
        step();
        return written;
    }
    bool remove(const QString& key) override {
        step();
        QFile::remove(fileOf(key));
        step();
        return true;
    }

    int steps() const { return steps_; }

private:
    QString fileOf(const QString& key) const {
        return QDir(folder_).filePath(QString::fromLatin1(key.toUtf8().toHex()));
    }
    void step() {
        if (steps_++ == killAtStep_)
            ::raise(SIGKILL);
    }

    QString folder_;
    int killAtStep_;
    int steps_ = 0;
};

const QString oldPassword = QStringLiteral("vecchia parola");
const QString newPassword = QStringLiteral("nuova parola");

// A book of its own for one run of passwd, with the store and the note it starts from.
struct Scene {
    explicit Scene(bool ownPassword) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("segreti")));
        EventStore::create(book, ownPassword ? oldPassword : defaultBookPassword());
        EventStore store;
        store.open(book, ownPassword ? oldPassword : defaultBookPassword());
        std::vector<Event> events;
        for (int i = 0; i < 300; ++i)
            events.push_back({0, QDate(2004, 1, 1).addDays(i), i % 7, QStringLiteral("Evento %1").arg(i), {}});
        store.addAll(events);
        if (ownPassword) {
            FileSecretStore secrets(secretsFolder());
            BookPasswordNotes notes(notesFile());
            QVERIFY(PasswordSources(secrets, notes).keep(book, oldPassword));
        }
    }
    QString secretsFolder() const { return dir.filePath(QStringLiteral("segreti")); }
    QString notesFile() const { return dir.filePath(QStringLiteral("books.ini")); }

    QTemporaryDir dir;
    QString book = bookPathIn(dir.path());
};

// Where passwd is to run whole and end with the number of the store's steps it took.
constexpr int countSteps = -2;

// Runs passwd in a child process, which kills itself at the store's killAtStep-th step or is
// killed after delay; returns how the child ended: exit code 0 for a change made, or the steps.
int runPasswd(const Scene& scene, int killAtStep, std::chrono::microseconds delay = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The run's own temporary folders stay in the scene's, which the test removes.
        qputenv("TMPDIR", scene.dir.path().toUtf8());
        FileSecretStore secrets(scene.secretsFolder(), killAtStep);
        BookPasswordNotes notes(scene.notesFile());
        const ToolRun run =
            runInProcess({QStringLiteral("passwd"), QStringLiteral("--db"), scene.book},
                         {.secrets = &secrets, .notes = &notes, .input = newPassword + u'\n' + newPassword + u'\n'});
        ::_exit(killAtStep == countSteps ? (run.code == 0 ? secrets.steps() : 255) : run.code);
    }
    if (delay.count() > 0) {
        ::usleep(useconds_t(delay.count()));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// The password that the sources find for the book afterwards, opening it as the program does;
// empty when none opens it.
QString foundPassword(const Scene& scene, qint64& events) {
    FileSecretStore secrets(scene.secretsFolder());
    BookPasswordNotes notes(scene.notesFile());
    PasswordSources sources(secrets, notes);
    EventStore store;
    const auto opens = [&](const QString& password) {
        try {
            store.open(scene.book, password);
            return true;
        } catch (const Error& failure) {
            if (!refusesKey(failure))
                throw;
            return false;
        }
    };
    const std::optional<QString> found = sources.find(scene.book, opens);
    // Every event is read, so every page is decrypted with the key found.
    events = found ? qint64(store.all()->read(0, 1000).size()) : -1;
    return found.value_or(QString());
}

} // namespace

class TestPasswdKills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { qunsetenv("VANT_DB_PASSWORD"); }

    void passwd_killedAtAnyStepLeavesABookThatTheSourcesOpen_data() {
        QTest::addColumn<bool>("ownPassword");
        QTest::newRow("first change, from the default password") << false;
        QTest::newRow("a book with a password of its own") << true;
    }

    void passwd_killedAtAnyStepLeavesABookThatTheSourcesOpen() {
        QFETCH(bool, ownPassword);
        const EnvironmentGuard guard("VANT_DB_PASSWORD");
        // How many steps a whole run takes, and how long.
        int steps = 0;
        qint64 wholeRun = 0;
        {
            const Scene scene(ownPassword);
            QElapsedTimer timer;
            timer.start();
            const int status = runPasswd(scene, countSteps);
            wholeRun = timer.nsecsElapsed() / 1000;
            QVERIFY(WIFEXITED(status));
            steps = WEXITSTATUS(status);
            qint64 events = 0;
            QCOMPARE(foundPassword(scene, events), newPassword);
            QCOMPARE(events, qint64(300));
        }
        QVERIFY2(steps >= 6, qPrintable(QString::number(steps)));

        int killed = 0;
        const auto checkAfterKill = [&](int status, const QString& what) {
            if (WIFSIGNALED(status))
                ++killed;
            else
                QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(what));
        };
        // Before and after each call to the store.
        for (int step = 0; step < steps; ++step) {
            const Scene scene(ownPassword);
            checkAfterKill(runPasswd(scene, step), QStringLiteral("step %1").arg(step));
            qint64 events = 0;
            const QString found = foundPassword(scene, events);
            QVERIFY2(found == newPassword || found == (ownPassword ? oldPassword : defaultBookPassword()),
                     qPrintable(QStringLiteral("step %1").arg(step)));
            QCOMPARE(events, qint64(300));
        }
        QCOMPARE(killed, steps);

        // At random moments, the re-key's among them.
        QRandomGenerator random = killMoments();
        int newOnes = 0;
        const int wanted = killsWanted("VANT_PASSWD_KILLS", 40);
        for (int run = 0; run < wanted; ++run) {
            const Scene scene(ownPassword);
            const auto delay = std::chrono::microseconds(random.bounded(qint64(1), wholeRun));
            checkAfterKill(runPasswd(scene, -1, delay), QStringLiteral("after %1 µs").arg(delay.count()));
            qint64 events = 0;
            const QString found = foundPassword(scene, events);
            QVERIFY2(found == newPassword || found == (ownPassword ? oldPassword : defaultBookPassword()),
                     qPrintable(QStringLiteral("after %1 µs").arg(delay.count())));
            QCOMPARE(events, qint64(300));
            newOnes += found == newPassword;
        }
        qInfo("%d of %d step kills and %d random kills; %d books under the new password after a random kill", steps,
              steps, killed - steps, newOnes);
    }
};

QTEST_GUILESS_MAIN(TestPasswdKills)
#include "test_passwd_kills.moc"
