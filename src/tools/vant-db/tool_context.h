#pragma once

#include <QCommandLineOption>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTextStream>
#include <exception>
#include <functional>

class QCommandLineParser;

namespace vant {

class DesktopNotifier;
class PasswordSources;
class SecretStore;

// Starts a program on its own, which goes on when the tool ends; false when it cannot start.
bool startDetachedProgram(const QString& program);
// Whether the resolver says that a host name has no address; false when it has one, or when the
// resolver cannot tell (no network), which the connection then says in its own words.
bool resolverFindsNoHost(const QString& host);

// What every command of the tool works with: where the default book is, how to find a book's
// password, the three streams (buffers in tests), and the time.
struct ToolContext {
    // The folder of the installed tool, where the default db_vant.mdb is; empty when not known,
    // which refuses the default book.
    QString programFolder;
    // The tool's own full path, for the login entry that runs it; empty when unknown.
    QString toolPath{};
    // The program that reads a legacy file in a process of its own (the tool itself, which serves
    // legacyReaderCommand); nothing reads one when it is empty.
    QString legacyReader{};
    // The password of the book at a path. Never printed.
    std::function<QString(const QString& bookPath)> password;
    QTextStream& in;
    QTextStream& out;
    QTextStream& err;
    // Today's date, and the present moment that an export stamps; tests fix both.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Where "today --notify" shows its notification; none means the session bus's service.
    DesktopNotifier* notifier = nullptr;
    // How a click on that notification starts the program.
    std::function<bool(const QString& program)> startProgram = startDetachedProgram;
    // How "sync setup" learns that its server's name has no address.
    std::function<bool(const QString& host)> findsNoHost = resolverFindsNoHost;
    // Where "passwd" keeps a book's new password; none means no store can be reached.
    SecretStore* secrets = nullptr;
    // Where "passwd" looks for the current password and notes the new one; none means it is asked.
    PasswordSources* sources = nullptr;
    // How many bytes of events an export sorts in memory at a time (see SortedRecords); tests
    // make it small, so that a few events take several runs.
    qsizetype exportMemory = qsizetype(32) << 20;
};

// One command: its name, its help (from "Uso:"), the options it takes, and what it does. run
// gets the arguments after the command's name as read against those options and returns the exit
// code: usageError for arguments that the command cannot take, which shows its help. A failure
// that run throws is reported by the tool with exit code 1.
struct Command {
    QString name;
    QString help;
    QList<QCommandLineOption> options;
    std::function<int(const ToolContext&, const QCommandLineParser&)> run;
    // Whether a failure's message begins with the book's path: a login notification's list may
    // come from any book.
    bool failuresNameTheBook = false;
};

// Exit code of a call the tool cannot understand.
inline constexpr int usageError = 2;

// A value that a command refuses, as the program's edit panel refuses it: thrown by a command,
// said on one line after "vant-db: ", without the help, with exit code usageError.
class RefusedValue : public std::exception {
public:
    explicit RefusedValue(const QString& message)
        : message_(message)
        , what_(message.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// --db PERCORSO, the book of a command that works on one.
QCommandLineOption bookOption();
// The book the command works on: the path after --db, otherwise db_vant.mdb beside the tool. A
// relative path is taken from the current folder.
QString bookPath(const ToolContext& context, const QCommandLineParser& arguments);
// Throws Error (ErrorNumber::fileNotFound) that names the book when nothing is at its path, which
// the engine's own message would not name.
void requireBook(const QString& book);
// The full path of a path given on the command line.
QString absolutePath(const QString& path);
// Prints the message after "vant-db: " on standard error.
void reportError(const ToolContext& context, const QString& message);

} // namespace vant
