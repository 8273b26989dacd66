// Start-up: the first window on a ready database, centred on the screen, and the failures that
// end the program before any window appears, leaving the file as it was and saying what to do.
#include "core/error.h"
#include "store/book_file.h"
#include "store/database.h"
#include "support/files.h"
#include "support/lock_holder_process.h"
#include "support/window_fixture.h"
#include "ui/startup.h"
#include "ui/window_centring.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vant;
using namespace vant::test;

namespace {

bool anyWindowVisible() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return true;
    return false;
}

// Starts the program on a book that it must refuse: the one message it showed, or nothing when it
// started, or said more or less than one thing.
std::optional<ShownMessage> refusalAtStart(EventStore& store, const StartupSettings& settings) {
    FixedClock clock(QDate(2003, 6, 10));
    RecordingMessageBoxes messages;
    CapturingPrinter printer;
    if (startProgram(store, settings, clock, messages, printer) || messages.shown.size() != 1)
        return std::nullopt;
    return messages.shown.first();
}

// What the main window holds when it shows: its title, the texts of its list, the index's node.
class FirstShowWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || watched->objectName() != QLatin1String("frmsca"))
            return false;
        ++shows;
        auto* window = static_cast<QWidget*>(watched);
        titleAtShow = window->findChild<QLabel*>(QStringLiteral("lblint"))->text();
        const QAbstractItemModel* model = window->findChild<QTableView*>(QStringLiteral("lsteve"))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rowsAtShow << model->index(row, model->columnCount() - 1).data().toString();
        const QList<QTreeWidgetItem*> selected =
            window->findChild<QTreeWidget*>(QStringLiteral("indice"))->selectedItems();
        selectedNodeAtShow = selected.size() == 1 ? selected.first()->text(0) : QString();
        return false;
    }

    int shows = 0;
    QString titleAtShow;
    QStringList rowsAtShow;
    QString selectedNodeAtShow;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void readyDatabase_showsWindowWithIndexAndTodaysList() {
        WindowFixture f;
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.db.add(QDate(2004, 1, 15), 0, QStringLiteral("Futuro"));
        MainWindow& w = f.start();

        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), mainTitle);
        QCOMPARE(f.tree()->topLevelItemCount(), 5);
        QCOMPARE(f.selectedNode(), todayNode);
        QTreeWidgetItem* byDate = f.node(byDateNode);
        QVERIFY(!byDate->isExpanded());
        // The dates show as they were before the roll-forward, until the next change.
        QCOMPARE(byDate->childCount(), 3);
        QCOMPARE(byDate->child(0)->text(0), QStringLiteral("15/01/2004"));
        QCOMPARE(byDate->child(1)->text(0), QStringLiteral("10/06/2003"));
        QCOMPARE(byDate->child(2)->text(0), QStringLiteral("03/06/2003"));

        QCOMPARE(f.title()->text(), todayTitle);
        QCOMPARE(f.headerTexts(), QStringList{QStringLiteral("Evento")});
        QStringList listed = f.rowTexts(0);
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("Oggi"), QStringLiteral("Settimanale")}));
        QCOMPARE(f.db.event(2)->scadenza, QDate(2003, 6, 10));

        QVERIFY(f.dueDateBox()->text().isEmpty());
        QVERIFY(f.repeatBox()->text().isEmpty());
        QVERIFY(f.textBox()->text().isEmpty());
        QVERIFY(!f.button(Salva)->isEnabled());
        QVERIFY(!f.button(Elimina)->isEnabled());
        QVERIFY(f.button(Stampa)->isEnabled());
        QVERIFY(f.button(Stampa)->isDefault());
        QVERIFY(f.button(Esci)->isEnabled());
        QVERIFY(f.button(About)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.tree()));
        QVERIFY(f.messages.shown.isEmpty());
    }

    // No empty window flashes up: when the main window first shows, today's list is in it.
    void startUp_windowFirstShowsWithTodaysList() {
        WindowFixture f;
        f.db.add(QDate(2003, 6, 10), 0, QStringLiteral("Oggi"));
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.db.add(QDate(2004, 1, 15), 0, QStringLiteral("Futuro"));
        FirstShowWatch watch;
        qApp->installEventFilter(&watch);
        f.start();
        qApp->removeEventFilter(&watch);

        QCOMPARE(watch.shows, 1);
        QCOMPARE(watch.titleAtShow, todayTitle);
        watch.rowsAtShow.sort();
        QCOMPARE(watch.rowsAtShow, (QStringList{QStringLiteral("Oggi"), QStringLiteral("Settimanale")}));
        QCOMPARE(watch.selectedNodeAtShow, todayNode);
    }

    void startUp_centresTheWindow() {
        WindowFixture f;
        MainWindow& w = f.start();
        // The whole window, frame and all, as the user sees it.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        const QPoint shown = w.frameGeometry().center();
        QVERIFY2(qAbs(shown.x() - centre.x()) <= 1 && qAbs(shown.y() - centre.y()) <= 1,
                 qPrintable(QStringLiteral("window centred at %1,%2, screen at %3,%4")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(centre.x())
                                .arg(centre.y())));
        // The frame is counted: it is larger than the client area.
        QVERIFY(w.frameGeometry().height() > w.height());
        QCOMPARE(w.size(), QSize(728, 447));
        QCOMPARE(focusName(), QStringLiteral("indice"));
    }

    // The window system places a window after it is shown, and only then is its frame known.
    void centring_mendsTheFirstPlaceUntilTheUserActs() {
        QWidget window;
        window.resize(300, 200);
        window.show();
        centreOnScreen(window);
        const QPoint centre = window.screen()->availableGeometry().center();
        // A window manager's own placement, before the user has done anything.
        window.move(10, 10);
        QTRY_COMPARE(window.frameGeometry().center(), centre);
        QVERIFY(window.frameGeometry() != window.geometry());
        // The user's moves stay once the user has acted.
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        window.move(10, 10);
        // The move, then the mend it would queue.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        QCOMPARE(window.frameGeometry().topLeft(), QPoint(10, 10));
    }

    void movedOntoNewDay_todayGainsItsNodeAtTheNextChange() {
        // Nothing was due today before the move: the index shows no node for today until a save.
        WindowFixture f;
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.start();
        QTreeWidgetItem* byDate = f.node(byDateNode);
        QCOMPARE(byDate->childCount(), 1);
        QCOMPARE(byDate->child(0)->text(0), QStringLiteral("03/06/2003"));

        f.clickNode(editingNode);
        f.fill(QStringLiteral("01/07/2003"), QStringLiteral("0"), QStringLiteral("Luglio"));
        f.click(Salva);
        QCOMPARE(byDate->childCount(), 2);
        QCOMPARE(byDate->child(0)->text(0), QStringLiteral("01/07/2003"));
        QCOMPARE(byDate->child(1)->text(0), QStringLiteral("10/06/2003"));
        QVERIFY(!byDate->isExpanded());
    }

    void emptyTable_showsFixedNodesAndEmptyList() {
        WindowFixture f;
        f.start();
        QCOMPARE(f.tree()->topLevelItemCount(), 5);
        QCOMPARE(f.node(byDateNode)->childCount(), 0);
        QCOMPARE(f.list()->model()->rowCount(), 0);
        QCOMPARE(f.title()->text(), todayTitle);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void failure_showsMessageBeforeAnyWindowAndLeavesFileAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("missing file") << "missing" << SQLITE_CANTOPEN;
        QTest::newRow("wrong password") << "password" << SQLITE_NOTADB;
        QTest::newRow("not a database") << "text" << SQLITE_NOTADB;
        QTest::newRow("a folder in its place") << "folder" << SQLITE_CANTOPEN;
        QTest::newRow("no table dati") << "notable" << SQLITE_ERROR;
    }

    void failure_showsMessageBeforeAnyWindowAndLeavesFileAlone() {
        QFETCH(QString, kind);
        QFETCH(int, expectedCode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
        QString password = TestBook::password;
        if (kind == u"password") {
            EventStore::create(path, QStringLiteral("another one"));
        } else if (kind == u"text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("Questo non è un database.\n").repeated(200));
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db_vant.mdb")));
        } else if (kind == u"notable") {
            EventStore::create(path, password);
            Database database;
            database.open(path, password);
            database.execute("DROP TABLE dati");
        }
        QByteArray before;
        if (QFile file(path); file.open(QIODevice::ReadOnly))
            before = file.readAll();

        EventStore store;
        FixedClock clock(QDate(2003, 6, 10));
        RecordingMessageBoxes messages;
        CapturingPrinter printer;
        bool windowSeenAtMessage = true;
        messages.onShow = [&] { windowSeenAtMessage = anyWindowVisible(); };
        std::unique_ptr<MainWindow> window = startProgram(store, {path, password}, clock, messages, printer);

        QVERIFY(!window);
        QCOMPARE(messages.shown.size(), 1);
        const ShownMessage& shown = messages.shown.first();
        QVERIFY(shown.title.startsWith(QStringLiteral("Vant - ")));
        QVERIFY2(shown.text.contains(QString::number(expectedCode)), qPrintable(shown.text));
        QVERIFY(!shown.text.contains(password));
        QVERIFY(!shown.text.contains(QStringLiteral("another one")));
        // Also where the book opens and only today's list cannot be read.
        QVERIFY(!windowSeenAtMessage);
        if (kind == u"missing") {
            QVERIFY(!QFile::exists(path));
        } else if (kind != u"folder") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
    }

    void startUp_unopenableBook_saysWhereAndWhatToDo_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("after");
        // After the store's own description; @ is the temporary folder.
        const QString create = QStringLiteral("\n\nIl file non esiste. Per crearne uno vuoto:\nvant-db create ");
        QTest::newRow("missing") << "missing"
                                 << "libro"
                                 << "\n\nFile: @/libro/db_vant.mdb" + create + "@/libro/db_vant.mdb";
        QTest::newRow("missing, in a folder with a blank")
            << "missing"
            << "il libro"
            << "\n\nFile: @/il libro/db_vant.mdb" + create + "'@/il libro/db_vant.mdb'";
        QTest::newRow("a folder in its place") << "folder"
                                               << "libro"
                                               << "\n\nFile: @/libro/db_vant.mdb";
    }

    void startUp_unopenableBook_saysWhereAndWhatToDo() {
        QFETCH(QString, kind);
        QFETCH(QString, folderName);
        QFETCH(QString, after);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(folderName));
        const QString path = dir.filePath(folderName + QStringLiteral("/db_vant.mdb"));
        if (kind == u"folder")
            QVERIFY(QDir().mkdir(path));
        // What the store itself says of this file.
        QString description;
        try {
            EventStore().open(path, TestBook::password);
            QFAIL("the book opened");
        } catch (const Error& error) {
            QCOMPARE(error.number(), 14);
            description = error.description();
        }
        QVERIFY(description.endsWith(QStringLiteral("(unable to open database file).")));

        EventStore store;
        const std::optional<ShownMessage> refusal = refusalAtStart(store, {path, TestBook::password});
        QVERIFY(refusal);
        QCOMPARE(refusal->text,
                 QStringLiteral("Errore 14:\n\n") + description + QString(after).replace(u'@', dir.path()));
        QCOMPARE(refusal->title, errorBoxTitle);
        QCOMPARE(QFile::exists(path), kind == u"folder");
    }

    void startUp_wrongPassword_saysWhichFile() {
        TestBook db;
        EventStore store;
        const std::optional<ShownMessage> refusal = refusalAtStart(store, {db.path(), QStringLiteral("un'altra")});
        QVERIFY(refusal);
        const QString text = refusal->text;
        QVERIFY2(text.startsWith(QStringLiteral("Errore %1:\n\n").arg(SQLITE_NOTADB)), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\n\nFile: ") + db.path()), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("un'altra")));
    }

    void startUp_bookNotToBeOpened_isRefusedAtOnceAndSaysWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("FIFO") << "fifo"
                              << "non è un file normale ma una FIFO (pipe con nome): non viene aperto";
        QTest::newRow("held by its own name, opened by a link") << "link"
                                                                << "è già aperto in un altro programma (";
        QTest::newRow("empty lock file, its maker still writing")
            << "empty lock"
            << "Se nessun programma Vant è aperto su questo database, eliminare il file "
               "@.lock e riprovare.";
        QTest::newRow("lock file is a folder") << "folder lock"
                                               << "Se nessun programma Vant è aperto su questo database, eliminare "
                                                  "il file @.lock e riprovare.";
    }

    void startUp_bookNotToBeOpened_isRefusedAtOnceAndSaysWhy() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestBook db;
        db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        const QByteArray before = db.bytes();
        QTemporaryDir other;
        QString path = db.path();
        std::unique_ptr<LockHolderProcess> holder;
        QFile held;
        if (kind == u"fifo") {
            path = other.filePath(QStringLiteral("db_vant.mdb"));
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == u"link") {
            path = other.filePath(QStringLiteral("db_vant.mdb"));
            QVERIFY(QFile::link(db.path(), path));
            holder = std::make_unique<LockHolderProcess>(db.path());
            QVERIFY(holder->locked());
        } else if (kind == u"empty lock") {
            // Held as its maker holds it from before it writes.
            QVERIFY(writeFile(db.path() + QStringLiteral(".lock"), QByteArray()));
            held.setFileName(db.path() + QStringLiteral(".lock"));
            QVERIFY(held.open(QIODevice::ReadOnly));
            QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        } else {
            QVERIFY(QDir().mkdir(db.path() + QStringLiteral(".lock")));
        }

        EventStore store;
        const std::optional<ShownMessage> refusal = refusalAtStart(store, {path, TestBook::password});
        QVERIFY(refusal);
        const QString text = refusal->text;
        QVERIFY2(text.contains(QString(message).replace(u'@', db.path())), qPrintable(text));
        QVERIFY(!anyWindowVisible());
        QCOMPARE(db.bytes(), before);
        QCOMPARE(db.event(1)->scadenza, QDate(2003, 6, 3));
    }

    void startUp_programFolderNotKnown_isAnErrorNeverTheRoot() {
        // What the program's folder gives when its name is not valid UTF-8, or it cannot be read.
        const bool rootHadABook = QFileInfo::exists(QStringLiteral("/db_vant.mdb"));
        EventStore store;
        const std::optional<ShownMessage> refusal = refusalAtStart(store, {QString(), TestBook::password});
        QVERIFY(refusal);
        QCOMPARE(refusal->text,
                 QStringLiteral("Errore %1:\n\n%2").arg(ErrorNumber::fileNotFound).arg(programFolderUnknown()));
        QVERIFY(!anyWindowVisible());
        QVERIFY(!store.isOpen());
        if (!rootHadABook)
            QVERIFY(!QFileInfo::exists(QStringLiteral("/db_vant.mdb")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/db_vant.mdb.lock")));
    }

    void lockedFile_failsAfterWaitingAndLeavesFileAlone() {
        TestBook db;
        db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
        const QByteArray key = TestBook::password.toUtf8();
        sqlite3_key(other, key.constData(), static_cast<int>(key.size()));
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE dati SET info = 'x';", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        const QByteArray before = db.bytes();

        EventStore store;
        FixedClock clock(QDate(2003, 6, 10));
        RecordingMessageBoxes messages;
        CapturingPrinter printer;
        bool windowSeenAtMessage = true;
        messages.onShow = [&] { windowSeenAtMessage = anyWindowVisible(); };
        const StartupSettings settings{db.path(), TestBook::password, std::chrono::milliseconds(100)};
        QVERIFY(!startProgram(store, settings, clock, messages, printer));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown.first().text.contains(QString::number(SQLITE_BUSY)),
                 qPrintable(messages.shown.first().text));
        QVERIFY(!windowSeenAtMessage);
        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(db.bytes(), before);
        QCOMPARE(db.event(1)->info, QStringLiteral("Settimanale"));
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
