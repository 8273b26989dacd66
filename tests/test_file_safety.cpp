// Files the user did not name: the tool writes an export only onto a regular file or a new name
// and never through a link; a FIFO given as a book or an old file is refused at once; one book
// has one lock whatever name reaches it, and a lock file that cannot be read says so; and the
// files that hold events or steer the program are no more open than they need, whatever umask.
#include "core/error.h"
#include "core/program_file.h"
#include "store/book_file.h"
#include "store/book_lock.h"
#include "store/event_store.h"
#include "support/environment_guard.h"
#include "support/files.h"
#include "support/lock_holder_process.h"
#include "support/process_limits.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "tools/vant-db/replacement_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vant;
using namespace vant::test;

namespace {

const QString legacyFile = QDir::cleanPath(QStringLiteral(VANT_FIXTURES_DIR "/legacy/dati-v2000.mdb"));

// The file type bits of what a path itself holds, a link not followed; 0 when nothing is there.
mode_t typeAt(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & S_IFMT;
}

// Everything in a folder, FIFOs and sockets too, by name.
QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeLink(const QString& target, const QString& path) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

// A listening socket's file at path, closed with the object (the file stays).
class SocketFile {
public:
    explicit SocketFile(const QString& path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd_ < 0 || name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SocketFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// Runs a shell command line in a folder, with the tool's path as $0: the only way to hand the tool
// bytes that are not valid UTF-8, which a QString cannot hold.
ToolRun runShell(const QString& commandLine, const QString& folder) {
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine, toolBinaryPath});
    return finishToolRun(process);
}

// Sets the process's file creation mask for the scope.
class CreationMask {
public:
    explicit CreationMask(mode_t mask)
        : saved_(::umask(mask)) {}
    ~CreationMask() { ::umask(saved_); }
    CreationMask(const CreationMask&) = delete;
    CreationMask& operator=(const CreationMask&) = delete;

private:
    mode_t saved_;
};

} // namespace

class TestFileSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFileInfo(toolBinaryPath).isExecutable(), qPrintable(toolBinaryPath)); }

    // --- export targets ------------------------------------------------------------------------

    void export_targetThatIsNoRegularFile_isRefusedAndLeftAsItWas_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        for (const char* option : {"--csv", "--ics"}) {
            QTest::addRow("%s, folder", option) << option << "folder"
                                                << "una cartella";
            QTest::addRow("%s, FIFO", option) << option << "fifo"
                                              << "una FIFO (pipe con nome)";
            QTest::addRow("%s, socket", option) << option << "socket"
                                                << "un socket";
            QTest::addRow("%s, device", option) << option << "device"
                                                << "un dispositivo";
            const QString link = QStringLiteral("un collegamento simbolico, che non viene seguito");
            QTest::addRow("%s, link to a file", option) << option << "link to file" << link;
            QTest::addRow("%s, link to nothing", option) << option << "dangling link" << link;
            QTest::addRow("%s, link to a folder", option) << option << "link to folder" << link;
            QTest::addRow("%s, link to a device", option) << option << "link to device" << link;
        }
    }

    void export_targetThatIsNoRegularFile_isRefusedAndLeftAsItWas() {
        QFETCH(QString, option);
        QFETCH(QString, kind);
        QFETCH(QString, named);
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, QStringLiteral("segreto"));
        const QByteArray bookBefore = book.bytes();
        QTemporaryDir outputs;
        QString target = outputs.filePath(QStringLiteral("uscita"));
        // What a link points at, which must stay as it was.
        const QString other = outputs.filePath(QStringLiteral("altro.txt"));
        const QByteArray otherBytes("il file di un altro\n");
        QVERIFY(writeFile(other, otherBytes));
        QVERIFY(setMode(other, 0640));
        std::unique_ptr<SocketFile> socket;
        // A device node of its own where it can be made (as root); /dev/null otherwise, whose
        // folder only root may write.
        QString device = QStringLiteral("/dev/null");
        if (kind.contains(u"device") && ::geteuid() == 0) {
            device = outputs.filePath(QStringLiteral("nulla"));
            if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("no device node can be made here");
        }
        if (kind == u"folder")
            QVERIFY(QDir().mkdir(target));
        else if (kind == u"fifo")
            QVERIFY(makeFifo(target));
        else if (kind == u"socket")
            QVERIFY((socket = std::make_unique<SocketFile>(target))->bound());
        else if (kind == u"device")
            target = device;
        else if (kind == u"link to file")
            QVERIFY(makeLink(other, target));
        else if (kind == u"dangling link")
            QVERIFY(makeLink(outputs.filePath(QStringLiteral("nuovo.txt")), target));
        else if (kind == u"link to folder")
            QVERIFY(makeLink(outputs.path(), target));
        else if (kind == u"link to device")
            QVERIFY(makeLink(device, target));
        const mode_t typeBefore = typeAt(target);
        const QStringList entriesBefore = allEntries(outputs.path());

        const ToolRun run =
            runInProcess({QStringLiteral("export"), option, target, QStringLiteral("--db"), book.path()});

        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QCOMPARE(run.err, QStringLiteral("vant-db: Impossibile scrivere il file %1: è %2; si scrive solo su un file "
                                         "normale o con un nome nuovo.\n")
                              .arg(target, named));
        QCOMPARE(typeAt(target), typeBefore);
        QCOMPARE(allEntries(outputs.path()), entriesBefore);
        QCOMPARE(fileBytes(other), otherBytes);
        QCOMPARE(fileMode(other), mode_t(0640));
        QCOMPARE(typeAt(device), mode_t(S_IFCHR));
        // Refused before the book was opened: not even the calendar's identifier was stored.
        QCOMPARE(book.bytes(), bookBefore);
    }

    void replacementFile_targetChangedWhileWriting_isNotReplaced_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to another file") << "link";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
    }

    void replacementFile_targetChangedWhileWriting_isNotReplaced() {
        QFETCH(QString, planted);
        QTemporaryDir outputs;
        const QString target = outputs.filePath(QStringLiteral("uscita.csv"));
        const QString other = outputs.filePath(QStringLiteral("altro.txt"));
        const QByteArray otherBytes("il file di un altro\n");
        QVERIFY(writeFile(other, otherBytes));
        {
            ReplacementFile file(target);
            file.write("ID,scadenza\n");
            if (planted == u"link")
                QVERIFY(makeLink(other, target));
            else if (planted == u"fifo")
                QVERIFY(makeFifo(target));
            else
                QVERIFY(QDir().mkdir(target));
            const mode_t typeBefore = typeAt(target);
            try {
                file.commit();
                QFAIL("the changed target was replaced");
            } catch (const Error& error) {
                QVERIFY2(
                    error.description().startsWith(QStringLiteral("Impossibile scrivere il file %1: è ").arg(target)),
                    qPrintable(error.description()));
            }
            QCOMPARE(typeAt(target), typeBefore);
        }
        QCOMPARE(fileBytes(other), otherBytes);
        // The temporary file is gone with the object.
        QCOMPARE(allEntries(outputs.path()), (QStringList{QStringLiteral("altro.txt"), QStringLiteral("uscita.csv")}));
    }

    void replacementFile_fileThatCannotBeWritten_isNotReplaced() {
        // In a child, which may give up root for good so that the file's mode holds.
        const pid_t child = ::fork();
        if (child == 0) {
            const auto attempt = [] {
                if (!letFileModesApply())
                    return 10;
                const QTemporaryDir outputs;
                const QString target = outputs.filePath(QStringLiteral("sola-lettura.csv"));
                if (!writeFile(target, "vecchio\n") || !setMode(target, 0444))
                    return 11;
                int code = 0;
                try {
                    ReplacementFile file(target);
                    code = 12;
                } catch (const Error& error) {
                    if (!error.description().startsWith(
                            QStringLiteral("Impossibile scrivere il file %1: ").arg(target)))
                        code = 13;
                }
                if (fileBytes(target) != "vecchio\n" || allEntries(outputs.path()).size() != 1)
                    code = 14;
                return code;
            };
            ::_exit(attempt());
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void export_standardOutput_isStillTheDash() {
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, QStringLiteral("uno"));
        QTemporaryDir current;
        const QString previousFolder = QDir::currentPath();
        QDir::setCurrent(current.path());
        const ToolRun run = runInProcess({QStringLiteral("export"), QStringLiteral("--csv"), QStringLiteral("-"),
                                          QStringLiteral("--db"), book.path()});
        QDir::setCurrent(previousFolder);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QStringLiteral("1,2026-05-10,0,uno,")), qPrintable(run.out));
        QVERIFY(entries(current.path()).isEmpty());
    }

    // --- FIFOs as books and old files ----------------------------------------------------------

    void fifo_asBookOrOldFile_isRefusedAtOnce_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // @ is the FIFO, # a book that opens.
        const QString book = QStringLiteral("Il file di database non è un file normale ma una FIFO (pipe con nome): "
                                            "non viene aperto, perché la lettura resterebbe in attesa.");
        QTest::newRow("check") << QStringList{"check", "--db", "@"} << book;
        QTest::newRow("today") << QStringList{"today", "--db", "@"} << book;
        QTest::newRow("today --notify") << QStringList{"today", "--notify", "--db", "@"} << book;
        QTest::newRow("export") << QStringList{"export", "--csv", "-", "--db", "@"} << book;
        QTest::newRow("backup") << QStringList{"backup", "--db", "@", "#.copia"} << book;
        QTest::newRow("import-mdb into it") << QStringList{"import-mdb", "%", "--db", "@"} << book;
        QTest::newRow("import-mdb from it")
            << QStringList{"import-mdb", "@", "--db", "#"}
            << QStringLiteral("Il file @ non è un file normale ma una FIFO (pipe con nome): non viene letto.");
    }

    void fifo_asBookOrOldFile_isRefusedAtOnce() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        TestBook book;
        const QByteArray before = book.bytes();
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo.mdb"));
        QVERIFY(makeFifo(fifo));
        for (QString& argument : arguments) {
            argument.replace(u'@', fifo).replace(u'#', book.path());
            argument.replace(u'%', legacyFile);
        }
        // The real binary: were it to wait on the FIFO, the test would end it and fail.
        const ToolRun run = runBinary(arguments);
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QString(message).replace(u'@', fifo)), qPrintable(run.err));
        QCOMPARE(typeAt(fifo), mode_t(S_IFIFO));
        QCOMPARE(book.bytes(), before);
        QVERIFY(!QFile::exists(book.path() + QStringLiteral(".copia")));
    }

    // --- names that are not valid UTF-8 -----------------------------------------------------------

    void nameFromBytes_takesOnlyValidUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ASCII") << QByteArray("/opt/vant/db_vant.mdb") << true;
        QTest::newRow("letters beyond ASCII") << QByteArray("/opt/citt\xc3\xa0/libro.mdb") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("Latin-1 byte") << QByteArray("/opt/citt\xe0/libro.mdb") << false;
        QTest::newRow("0xff") << QByteArray("libro\xff.mdb") << false;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << false;
        QTest::newRow("surrogate half") << QByteArray("a\xed\xa0\x80") << false;
        QTest::newRow("cut short") << QByteArray("a\xc3") << false;
    }

    void nameFromBytes_takesOnlyValidUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const std::optional<QString> name = nameFromBytes(bytes);
        QCOMPARE(name.has_value(), valid);
        if (name)
            QCOMPARE(QFile::encodeName(*name), bytes);
    }

    void bookPathIn_unknownFolder_isAnErrorNeverTheRoot() {
        try {
            const QString path = bookPathIn(QString());
            QFAIL(qPrintable(path));
        } catch (const Error& error) {
            QCOMPARE(error.description(), programFolderUnknown());
        }
    }

    void binary_argumentNotUtf8_isRefusedAndNamesNoOtherFile_data() {
        QTest::addColumn<QString>("arguments");
        // The file that the name would become with U+FFFD in place of its byte.
        QTest::addColumn<QString>("lookalike");
        QTest::newRow("create") << "create \"$(printf 'libro\\377.mdb')\""
                                << "libro\uFFFD.mdb";
        QTest::newRow("check --db") << "check --db \"$(printf 'libro\\377.mdb')\""
                                    << "libro\uFFFD.mdb";
        QTest::newRow("export --csv") << "export --csv \"$(printf 'eventi\\377.csv')\" --db libro\uFFFD.mdb"
                                      << "eventi\uFFFD.csv";
        QTest::newRow("backup") << "backup --db libro\uFFFD.mdb \"$(printf 'copia\\377.mdb')\""
                                << "copia\uFFFD.mdb";
    }

    void binary_argumentNotUtf8_isRefusedAndNamesNoOtherFile() {
        QFETCH(QString, arguments);
        QFETCH(QString, lookalike);
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("libro\uFFFD.mdb"));
        EventStore::create(book, TestBook::password);
        const QString other = dir.filePath(lookalike);
        if (other != book)
            QVERIFY(writeFile(other, "un altro file\n"));
        const QByteArray bookBefore = fileBytes(book);
        const QByteArray otherBefore = fileBytes(other);
        const QStringList entriesBefore = allEntries(dir.path());

        const ToolRun run = runShell(QStringLiteral("exec \"$0\" ") + arguments, dir.path());

        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 2);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(u"vant-db: l'argomento "), qPrintable(run.err));
        QVERIFY2(run.err.endsWith(u" non è un testo UTF-8 valido: un file con questo nome non si può indicare.\n"),
                 qPrintable(run.err));
        QCOMPARE(allEntries(dir.path()), entriesBefore);
        QCOMPARE(fileBytes(book), bookBefore);
        QCOMPARE(fileBytes(other), otherBefore);
    }

    void binary_inAFolderNotUtf8_neverLooksForTheBookInTheRoot() {
        QTemporaryDir dir;
        // The tool copied into a folder whose name has the byte 0xff.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/vant\xff";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray tool = fileBytes(toolBinaryPath);
        QVERIFY(!tool.isEmpty());
        const int fd = ::open((folder + "/vant-db").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
        QVERIFY(fd >= 0);
        const bool written = ::write(fd, tool.constData(), std::size_t(tool.size())) == tool.size();
        ::close(fd);
        QVERIFY(written);
        // QTemporaryDir cannot remove a name that a QString cannot hold.
        const auto removeCopy = qScopeGuard([&] {
            ::unlink((folder + "/vant-db").constData());
            ::rmdir(folder.constData());
        });
        const bool rootHadABook = QFileInfo::exists(QStringLiteral("/db_vant.mdb"));
        const QString inFolder = QStringLiteral("cd \"$(printf 'vant\\377')\" && exec ./vant-db ");

        for (const char* command : {"create", "check", "today"}) {
            const ToolRun run = runShell(inFolder + QLatin1String(command), dir.path());
            QVERIFY2(run.finished, qPrintable(run.err));
            QCOMPARE(run.code, 1);
            QVERIFY2(run.err.contains(programFolderUnknown()), qPrintable(run.err));
        }
        if (!rootHadABook)
            QVERIFY(!QFileInfo::exists(QStringLiteral("/db_vant.mdb")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("vant\uFFFD"))));

        // A book named by --db is found as anywhere else.
        TestBook book;
        const ToolRun checked = runShell(inFolder + QStringLiteral("check --db ") + book.path(), dir.path());
        QVERIFY2(checked.code == 0, qPrintable(checked.err));
    }

    // --- the book's lock -----------------------------------------------------------------------

    void lock_throughALink_meetsTheHoldersLock_data() {
        QTest::addColumn<bool>("holderByLink");
        QTest::addColumn<QString>("command");
        QTest::newRow("held by the file's name, passwd by a link") << false << "passwd";
        QTest::newRow("held by the file's name, import by a link") << false << "import-mdb";
        QTest::newRow("held by a link, passwd by the file's name") << true << "passwd";
    }

    void lock_throughALink_meetsTheHoldersLock() {
        QFETCH(bool, holderByLink);
        QFETCH(QString, command);
        TestBook book;
        const QByteArray before = book.bytes();
        QTemporaryDir other;
        const QString link = other.filePath(QStringLiteral("collegamento.mdb"));
        QVERIFY(makeLink(book.path(), link));
        LockHolderProcess holder(holderByLink ? link : book.path());
        QVERIFY(holder.locked());
        const QString used = holderByLink ? book.path() : link;
        QStringList arguments{command, QStringLiteral("--db"), used};
        if (command == u"import-mdb")
            arguments.insert(1, legacyFile);
        const ToolRun run =
            runInProcess(arguments, {.input = QStringLiteral("%1\nnuova\nnuova\n").arg(TestBook::password)});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Il database %1 è già aperto in un altro programma (").arg(used)),
                 qPrintable(run.err));
        QCOMPARE(book.bytes(), before);
        // One lock file, beside the file itself.
        QVERIFY(QFile::exists(book.path() + QStringLiteral(".lock")));
        QVERIFY(!QFile::exists(link + QStringLiteral(".lock")));
    }

    void lock_unreadableLockFile_isNamedWithWhatToDo_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("command");
        for (const char* command : {"passwd", "import-mdb"}) {
            QTest::addRow("empty, its maker still writing, %s", command) << "empty" << command;
            QTest::addRow("garbage, %s", command) << "garbage" << command;
            QTest::addRow("folder, %s", command) << "folder" << command;
        }
    }

    void lock_unreadableLockFile_isNamedWithWhatToDo() {
        QFETCH(QString, kind);
        QFETCH(QString, command);
        TestBook book;
        const QByteArray before = book.bytes();
        const QString lockPath = book.path() + QStringLiteral(".lock");
        // The file's own lock, as a maker holds it from before it writes.
        QFile held(lockPath);
        if (kind == u"empty") {
            QVERIFY(writeFile(lockPath, QByteArray()));
            QVERIFY(held.open(QIODevice::ReadOnly));
            QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        } else if (kind == u"garbage")
            QVERIFY(writeFile(lockPath, QByteArray("\x01\xfe non è un blocco\n\n\n", 21)));
        else
            QVERIFY(QDir().mkdir(lockPath));
        QStringList arguments{command, QStringLiteral("--db"), book.path()};
        if (command == u"import-mdb")
            arguments.insert(1, legacyFile);
        const auto run = [&] {
            return runInProcess(arguments, {.input = QStringLiteral("%1\nnuova\nnuova\n").arg(TestBook::password)});
        };

        const ToolRun refused = run();
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.err,
                 QStringLiteral("vant-db: Il file di blocco %1, che riserva il database %2 a un solo programma alla "
                                "volta, non si può leggere: è vuoto, danneggiato o non è un file. Se nessun programma "
                                "Vant è aperto su questo database, eliminare il file %1 e riprovare.\n")
                     .arg(lockPath, book.path()));
        QCOMPARE(book.bytes(), before);

        // What the message says to do is enough.
        QVERIFY(kind == u"folder" ? QDir(lockPath).removeRecursively() : QFile::remove(lockPath));
        const ToolRun done = run();
        QVERIFY2(done.code == 0, qPrintable(done.err));
        QVERIFY(!QFileInfo::exists(lockPath));
    }

    // A program killed between making its lock file and writing in it leaves it empty and held by
    // none: the next one takes it over, once it is older than any write of it could take.
    void lock_emptyLockFileOfAKilledMaker_isTakenOver() {
        TestBook book;
        const QString lockPath = book.path() + QStringLiteral(".lock");
        QVERIFY(writeFile(lockPath, QByteArray()));
        BookLock lock(book.path());
        QCOMPARE(lock.tryLock(), BookLock::Outcome::Locked);
        QVERIFY(lock.holder());
        QCOMPARE(lock.holder()->processId, QCoreApplication::applicationPid());
    }

    // A lock whose process ID has gone to another running program of the same name: the file's own
    // lock, which its maker kept, says that the maker is gone.
    void lock_ofAKilledMakerWhoseIdIsReused_isTakenOver() {
        TestBook book;
        QTemporaryDir elsewhere;
        {
            // Written by this very process, which is running, and copied without its file lock.
            QLockFile mine(elsewhere.filePath(QStringLiteral("mine.lock")));
            QVERIFY(mine.tryLock(0));
            QVERIFY(
                QFile::copy(elsewhere.filePath(QStringLiteral("mine.lock")), book.path() + QStringLiteral(".lock")));
        }
        QLockFile asQtSeesIt(book.path() + QStringLiteral(".lock"));
        asQtSeesIt.setStaleLockTime(0);
        QVERIFY(!asQtSeesIt.tryLock(0));
        BookLock lock(book.path());
        QCOMPARE(lock.tryLock(), BookLock::Outcome::Locked);
    }

    // --- modes under umask 000 -----------------------------------------------------------------

    void umaskZero_writtenFiles_areNoMoreOpenThanNeeded() {
        const CreationMask mask(0);
        QTemporaryDir dir;
        const QString bookPath = dir.filePath(QStringLiteral("libro.mdb"));
        const auto tool = [](const QStringList& arguments) {
            const ToolRun run = runInProcess(arguments);
            QVERIFY2(run.code == 0, qPrintable(run.err));
        };
        tool({QStringLiteral("create"), bookPath});
        QCOMPARE(fileMode(bookPath), mode_t(0600));
        EventStore store;
        store.open(bookPath, TestBook::password);
        Event event;
        event.due = QDate(2026, 5, 10);
        event.text = QStringLiteral("uno");
        store.add(event);
        store.close();
        const QString csv = dir.filePath(QStringLiteral("eventi.csv"));
        tool({QStringLiteral("export"), QStringLiteral("--csv"), csv, QStringLiteral("--db"), bookPath});
        QCOMPARE(fileMode(csv), mode_t(0600));
        const QString copy = dir.filePath(QStringLiteral("copia.mdb"));
        tool({QStringLiteral("backup"), QStringLiteral("--db"), bookPath, copy});
        QCOMPARE(fileMode(copy), mode_t(0600));

        // The login entry runs the tool: others may read it, never change it; the folders made for
        // it are their owner's.
        EnvironmentGuard guard("XDG_CONFIG_HOME");
        const QString config = dir.filePath(QStringLiteral("nuova/config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        const ToolRun on = runInProcess({QStringLiteral("autostart"), QStringLiteral("on")},
                                        {.toolPath = QStringLiteral("/opt/vant/vant-db")});
        QVERIFY2(on.code == 0, qPrintable(on.err));
        QCOMPARE(fileMode(config + QStringLiteral("/autostart/vant-today.desktop")), mode_t(0644));
        for (const QString& folder :
             {dir.filePath(QStringLiteral("nuova")), config, config + QStringLiteral("/autostart")})
            QCOMPARE(fileMode(folder), mode_t(0700));

        // The lock file says which program holds the book: no other may write it.
        BookLock lock(bookPath);
        QCOMPARE(lock.tryLock(), BookLock::Outcome::Locked);
        QCOMPARE(fileMode(bookPath + QStringLiteral(".lock")), mode_t(0644));
        // The mask is the process's own again.
        QCOMPARE(::umask(0), mode_t(0));
    }
};

QTEST_GUILESS_MAIN(TestFileSafety)
#include "test_file_safety.moc"
