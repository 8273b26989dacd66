// The book's password at start-up: a book that no source opens is asked for in a dialog before the
// main window, a wrong answer asks again up to three times, Annulla ends the program, and the
// password may be kept in the keyring. A store that does not answer in time is not waited for.
#include "store/book_file.h"
#include "store/keychain_secret_store.h"
#include "support/environment_guard.h"
#include "support/silent_secret_service_bus.h"
#include "support/window_fixture.h"
#include "ui/password_dialog.h"
#include "ui/startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vant;
using namespace vant::test;

namespace {

const QString wrongAnswer = QStringLiteral("sbagliata");
const QString cancelAnswer = QStringLiteral("<Annulla>");
const QString wrongPasswordText = QStringLiteral("Password errata.");

bool anyWindowVisible() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return true;
    return false;
}

std::optional<PasswordAnswer> answerOf(const QString& typed, bool remember = false) {
    if (typed == cancelAnswer)
        return std::nullopt;
    return PasswordAnswer{typed, remember};
}

// What the dialog showed and what it gave, driven as a user would while it is open.
struct DialogRun {
    QString pathText;
    QString problemText;
    bool problemVisible = false;
    bool rememberVisible = false;
    QString rememberText;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QStringList buttons;
    std::optional<PasswordAnswer> answer;
};

DialogRun runDialog(const QString& path, bool offerRemember, const QString& problem, const QString& typed,
                    bool remember, const QString& button) {
    DialogRun run;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            qFatal("no dialog");
        run.pathText = control<QLabel>(*dialog, QStringLiteral("lblDatabase"))->text();
        auto* problemLabel = control<QLabel>(*dialog, QStringLiteral("lblProblema"));
        run.problemText = problemLabel->text();
        run.problemVisible = problemLabel->isVisible();
        auto* rememberBox = control<QCheckBox>(*dialog, QStringLiteral("chkRicorda"));
        run.rememberVisible = rememberBox->isVisible();
        run.rememberText = rememberBox->text();
        auto* field = control<QLineEdit>(*dialog, QStringLiteral("txtPassword"));
        run.echo = field->echoMode();
        for (QPushButton* each : dialog->findChildren<QPushButton*>())
            run.buttons << each->text();
        QTest::keyClicks(field, typed);
        if (remember && rememberBox->isVisible())
            rememberBox->setChecked(true);
        QTest::mouseClick(control<QPushButton>(*dialog, button), Qt::LeftButton);
    });
    run.answer = PasswordDialog().ask(path, offerRemember, problem);
    return run;
}

} // namespace

class TestPasswordDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void init() { qunsetenv("VANT_DB_PASSWORD"); }

    // --- The dialog itself -------------------------------------------------------------------

    void dialog_showsThePathAndHidesWhatIsTyped_data() {
        QTest::addColumn<bool>("offerRemember");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("OK") << true << QString() << false << "cmdOK" << true << false;
        QTest::newRow("OK, remembered") << true << QString() << true << "cmdOK" << true << true;
        QTest::newRow("no store: nothing to remember") << false << QString() << true << "cmdOK" << true << false;
        QTest::newRow("after a wrong one") << true << wrongPasswordText << false << "cmdOK" << true << false;
        QTest::newRow("Annulla") << true << QString() << true << "cmdAnnulla" << false << false;
    }

    void dialog_showsThePathAndHidesWhatIsTyped() {
        QFETCH(bool, offerRemember);
        QFETCH(QString, problem);
        QFETCH(bool, remember);
        QFETCH(QString, button);
        QFETCH(bool, answered);
        QFETCH(bool, remembered);
        const TestBook db;
        const QString typed = QStringLiteral("la mia parola");

        const DialogRun run = runDialog(db.path(), offerRemember, problem, typed, remember, button);

        QVERIFY2(run.pathText.endsWith(u'\n' + db.path()), qPrintable(run.pathText));
        QCOMPARE(run.echo, QLineEdit::Password);
        QCOMPARE(run.problemVisible, !problem.isEmpty());
        QCOMPARE(run.problemText, problem);
        QCOMPARE(run.rememberVisible, offerRemember);
        QCOMPARE(run.rememberText, QStringLiteral("Ricorda la password nel portachiavi"));
        QCOMPARE(run.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Annulla")}));
        QCOMPARE(run.answer.has_value(), answered);
        if (answered) {
            QCOMPARE(run.answer->password, typed);
            QCOMPARE(run.answer->remember, remembered);
        }
    }

    // --- Through the window ------------------------------------------------------------------

    void startUp_asksWhenNoSourceOpensTheBook_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<bool>("refusalShown");
        const QString right = TestBook::password;
        const QString none;
        QTest::newRow("right at once") << QStringList{right} << true << QStringList{none} << false;
        QTest::newRow("wrong, then right")
            << QStringList{wrongAnswer, right} << true << QStringList{none, wrongPasswordText} << false;
        QTest::newRow("empty counts as wrong")
            << QStringList{QString(), right} << true << QStringList{none, wrongPasswordText} << false;
        QTest::newRow("three wrong ones end it") << QStringList{wrongAnswer, wrongAnswer, wrongAnswer, right} << false
                                                 << QStringList{none, wrongPasswordText, wrongPasswordText} << true;
        QTest::newRow("Annulla") << QStringList{cancelAnswer} << false << QStringList{none} << false;
        QTest::newRow("wrong, then Annulla")
            << QStringList{wrongAnswer, cancelAnswer} << false << QStringList{none, wrongPasswordText} << false;
    }

    void startUp_asksWhenNoSourceOpensTheBook() {
        QFETCH(QStringList, typed);
        QFETCH(bool, opens);
        QFETCH(QStringList, problems);
        QFETCH(bool, refusalShown);
        WindowFixture f;
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
        const QByteArray before = f.db.bytes();
        // The keyring's entry is stale: the book was given another password since.
        QVERIFY(f.sources.keep(f.db.path(), QStringLiteral("di prima")));
        for (const QString& each : typed)
            f.prompt.answers << answerOf(each);
        bool windowSeenAtPrompt = false;
        f.prompt.onAsk = [&] { windowSeenAtPrompt = windowSeenAtPrompt || anyWindowVisible(); };

        MainWindow* window = f.startAsking();

        QCOMPARE(window != nullptr, opens);
        QVERIFY(!windowSeenAtPrompt);
        QStringList asked;
        for (const PasswordRequest& request : f.prompt.requests) {
            asked << request.problem;
            QCOMPARE(request.bookPath, f.db.path());
            QVERIFY(request.offerRemember);
        }
        QCOMPARE(asked, problems);
        if (opens) {
            QVERIFY(window->isVisible());
            QCOMPARE(f.eventTexts(), QStringList{QStringLiteral("Oggi")});
            QVERIFY(f.messages.shown.isEmpty());
            // Nothing asked to be remembered: the keyring keeps what it had.
            QCOMPARE(f.secrets.entries.at(secretKey(f.db.path())), QStringLiteral("di prima"));
        } else {
            QCOMPARE(f.messages.shown.size(), refusalShown ? 1 : 0);
            if (refusalShown) {
                const QString text = f.messages.shown.first().text;
                QVERIFY2(text.contains(QStringLiteral("La password non apre il database %1, oppure il file è "
                                                      "danneggiato.")
                                           .arg(f.db.path())),
                         qPrintable(text));
                QVERIFY(!text.contains(wrongAnswer));
            }
            QCOMPARE(f.db.bytes(), before);
        }
    }

    void startUp_rememberedPasswordOpensTheNextStart_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }

    void startUp_rememberedPasswordOpensTheNextStart() {
        QFETCH(bool, remember);
        WindowFixture f;
        f.prompt.answers << answerOf(TestBook::password, remember);
        const auto startOnce = [&f] {
            // Each start a program of its own: its own store, sources and note reader.
            EventStore store;
            BookPasswordNotes notes(f.db.folder() + QStringLiteral("/books.ini"));
            PasswordSources sources(f.secrets, notes);
            return startProgram(store, {f.db.path(), QString(), f.lockWait, &sources, &f.prompt}, f.clock, f.messages,
                                f.printer) != nullptr;
        };

        QVERIFY(startOnce());
        QCOMPARE(f.prompt.requests.size(), 1);
        QCOMPARE(f.secrets.entries.count(secretKey(f.db.path())), size_t(remember));
        if (remember)
            QCOMPARE(f.secrets.entries.at(secretKey(f.db.path())), TestBook::password);
        QCOMPARE(BookPasswordNotes(f.db.folder() + QStringLiteral("/books.ini")).hasOwnPassword(f.db.path()), remember);

        // The next start opens by itself only where the password was kept.
        QCOMPARE(startOnce(), remember);
        QCOMPARE(f.prompt.requests.size(), remember ? 1 : 2);
    }

    // A store that gives no answer in time (a locked keyring) is asked once and not waited for:
    // the dialog asks, without offering to keep the password there, and an answer that comes
    // while the dialog is open is not taken.
    void startUp_storeWithoutAnAnswerIsNotWaitedFor_data() {
        QTest::addColumn<bool>("answersWhileAsking");
        QTest::newRow("never answers") << false;
        QTest::newRow("answers after the dialog showed") << true;
    }

    void startUp_storeWithoutAnAnswerIsNotWaitedFor() {
        QFETCH(bool, answersWhileAsking);
        WindowFixture f;
        QVERIFY(f.notes.noteOwnPassword(f.db.path()));
        f.secrets.reachable = false;
        if (answersWhileAsking)
            f.prompt.onAsk = [&f] {
                f.secrets.reachable = true;
                f.secrets.entries[secretKey(f.db.path())] = QStringLiteral("arrivata tardi");
            };
        f.prompt.answers << answerOf(TestBook::password, true);

        QVERIFY(f.startAsking());

        QCOMPARE(f.prompt.requests.size(), 1);
        QVERIFY(!f.prompt.requests.first().offerRemember);
        QCOMPARE(f.secrets.readKeys, QStringList{secretKey(f.db.path())});
        QCOMPARE(f.eventTexts(), QStringList());
        if (answersWhileAsking)
            QCOMPARE(f.secrets.entries.at(secretKey(f.db.path())), QStringLiteral("arrivata tardi"));
    }

    // The desktop's keyring through QtKeychain, on a session bus where it never answers: the
    // start-up goes on to the dialog.
    void startUp_keyringThatNeverAnswersLeavesItToTheDialog() {
        SilentSecretServiceBus bus;
        if (bus.address().isEmpty())
            QSKIP("No dbus-daemon to run a bus of the test's own.");
        const EnvironmentGuard guard("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        WindowFixture f;
        QVERIFY(f.notes.noteOwnPassword(f.db.path()));
        KeychainSecretStore keyring(QStringLiteral("vant-test"), KeychainSecretStore::lockedWait);
        PasswordSources sources(keyring, f.notes);
        f.prompt.answers << answerOf(TestBook::password, true);

        EventStore store;
        const std::unique_ptr<MainWindow> window = startProgram(
            store, {f.db.path(), QString(), f.lockWait, &sources, &f.prompt}, f.clock, f.messages, f.printer);

        QVERIFY(window);
        QCOMPARE(f.prompt.requests.size(), 1);
        QVERIFY(!f.prompt.requests.first().offerRemember);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void startUp_defaultPasswordBookNeverAsksTheStore() {
        const EnvironmentGuard guard("VANT_DB_PASSWORD");
        WindowFixture f;
        QFile::remove(f.db.path());
        EventStore::create(f.db.path(), defaultBookPassword());
        f.secrets.entries[secretKey(f.db.path())] = QStringLiteral("mai chiesta");
        QVERIFY(f.startAsking());
        QVERIFY(f.secrets.readKeys.isEmpty());
        QVERIFY(f.prompt.requests.isEmpty());
    }

    // What shows without a key that the file is no book is said at once: neither the keyring nor
    // the user is asked for a password that could never open it.
    void startUp_plainlyNoBookIsToldWithoutAsking_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("plain SQLite") << QByteArray("SQLite format 3\0", 16) + QByteArray(4096 - 16, '\0');
        QTest::newRow("not whole pages") << QByteArray(1500, 'x');
    }

    void startUp_plainlyNoBookIsToldWithoutAsking() {
        QFETCH(QByteArray, content);
        WindowFixture f;
        QVERIFY(f.notes.noteOwnPassword(f.db.path()));
        {
            QFile file(f.db.path());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(content), content.size());
        }
        f.prompt.answers << answerOf(TestBook::password);

        QVERIFY(!f.startAsking());

        QVERIFY(f.prompt.requests.isEmpty());
        QVERIFY(f.secrets.readKeys.isEmpty());
        QCOMPARE(f.messages.shown.size(), 1);
        const QString text = f.messages.shown.first().text;
        QVERIFY2(text.contains(QStringLiteral("Il file %1 non è un database di Vant").arg(f.db.path())),
                 qPrintable(text));
        QVERIFY(isPlainlyNoBook(f.db.path()));
    }
};

QTEST_MAIN(TestPasswordDialog)
#include "test_password_dialog.moc"
