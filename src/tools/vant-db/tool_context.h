#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace vant {

class DesktopNotifier;
class SecretStore;

// What every command of the tool works with: where the default book is, how to find a book's
// password, and the three streams (buffers in tests).
struct ToolContext {
    // The folder of the installed tool, where the default db_vant.mdb is.
    QString programFolder;
    // The tool's own full path, for the login entry that runs it.
    QString toolPath;
    // The password of the book at a path. Never printed.
    std::function<QString(const QString& bookPath)> password;
    QTextStream& in;
    QTextStream& out;
    QTextStream& err;
    // Today's date; tests fix it.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // Where "today --notify" shows its notification; none means the session bus's service.
    DesktopNotifier* notifier = nullptr;
    // Where "passwd" keeps a book's new password; none means no store can be reached.
    SecretStore* secrets = nullptr;
};

// One command: its name, its help (from "Uso:"), and what it does. run gets the arguments after
// the command's name and returns the exit code.
struct Command {
    QString name;
    QString help;
    std::function<int(const ToolContext&, const QStringList&)> run;
};

// Exit code of a call the tool cannot understand.
inline constexpr int usageError = 2;

// The book the command works on: the path after --db (taken out of arguments), otherwise
// db_vant.mdb beside the tool. A relative path is taken from the current folder.
QString bookPath(const ToolContext& context, QStringList& arguments);
// The full path of a path given on the command line.
QString absolutePath(const QString& path);
// Prints the message after "vant-db: " on standard error.
void reportError(const ToolContext& context, const QString& message);
// A usage error: the command's help on standard error, and usageError.
int usageFailure(const ToolContext& context, const QString& help);

} // namespace vant
