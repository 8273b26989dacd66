#include "core/error.h"
#include "store/book_lock.h"
#include "store/book_maintenance.h"
#include "store/password_sources.h"
#include "store/secret_store.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace vant {

namespace {

// Keeps what is typed on a terminal from showing while it lives; the line's end still shows.
class HiddenInput {
public:
    explicit HiddenInput(int terminal)
        : terminal_(terminal) {
        if (terminal_ < 0 || ::tcgetattr(terminal_, &saved_) != 0)
            return;
        termios hidden = saved_;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;
        // Anything typed before the prompt is dropped, as passwd does.
        active_ = ::tcsetattr(terminal_, TCSAFLUSH, &hidden) == 0;
    }
    ~HiddenInput() {
        if (active_)
            ::tcsetattr(terminal_, TCSANOW, &saved_);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    int terminal_;
    termios saved_{};
    bool active_ = false;
};

// Reads the passwords one line each: from a terminal after a prompt and without echo, otherwise
// plainly from the input (a pipe, a file, a test's buffer).
class PasswordReader {
public:
    explicit PasswordReader(const ToolContext& context)
        : context_(context)
        , terminal_(terminalOf(context.in)) {}

    std::optional<QString> read(const QString& prompt) const {
        const HiddenInput hidden(terminal_);
        if (terminal_ >= 0) {
            context_.err << prompt;
            context_.err.flush();
        }
        QString line;
        if (!context_.in.readLineInto(&line))
            return std::nullopt;
        return line;
    }

private:
    static int terminalOf(QTextStream& in) {
        const auto* file = qobject_cast<const QFile*>(in.device());
        const int handle = file ? file->handle() : -1;
        return handle >= 0 && ::isatty(handle) ? handle : -1;
    }

    const ToolContext& context_;
    int terminal_;
};

int changePassword(const ToolContext& context, const QString& path) {
    if (!QFileInfo::exists(path)) {
        reportError(context, QStringLiteral("il database %1 non esiste.").arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    // A program that has the book open would find it under a key it does not know.
    BookLock lock(path);
    if (lock.tryLock() != BookLock::Outcome::Locked)
        throw lock.refusal();
    const PasswordReader reader(context);
    const std::optional<QString> current = reader.read(QStringLiteral("Password attuale: "));
    if (!current) {
        reportError(context, QStringLiteral("manca la password attuale."));
        return 1;
    }
    verifyBookPassword(path, *current);
    const std::optional<QString> replacement = reader.read(QStringLiteral("Nuova password: "));
    const std::optional<QString> repeated =
        replacement ? reader.read(QStringLiteral("Ripetere la nuova password: ")) : std::nullopt;
    if (!replacement || !repeated) {
        reportError(context, QStringLiteral("manca la nuova password."));
        return 1;
    }
    if (replacement->isEmpty()) {
        reportError(context, QStringLiteral("la nuova password non può essere vuota."));
        return 1;
    }
    if (*replacement != *repeated) {
        reportError(context, QStringLiteral("le due nuove password non coincidono."));
        return 1;
    }
    changeBookPassword(path, *current, *replacement);
    context.out << "Password del database " << QDir::toNativeSeparators(path) << " cambiata.\n";
    // The change stands either way: the book is already under its new key.
    if (context.secrets && context.secrets->write(secretKey(path), *replacement))
        context.out << "La nuova password è conservata nel portachiavi del desktop.\n";
    else
        reportError(context, QStringLiteral("attenzione: nessun portachiavi del desktop raggiungibile, la nuova "
                                            "password non è stata conservata. Per aprire il database impostare "
                                            "VANT_DB_PASSWORD con la nuova password."));
    if (environmentPassword())
        reportError(context, QStringLiteral("attenzione: VANT_DB_PASSWORD è impostata e vale prima del "
                                            "portachiavi: aggiornarla con la nuova password."));
    return 0;
}

} // namespace

Command passwdCommand() {
    Command command;
    command.name = QStringLiteral("passwd");
    command.help =
        QStringLiteral("Uso: vant-db passwd [--db PERCORSO]\n"
                       "  Cambia la password del database: chiede quella attuale e due volte la nuova (da un\n"
                       "  terminale senza mostrarle, altrimenti una riga ciascuna dallo standard input) e\n"
                       "  conserva la nuova nel portachiavi del desktop. Chiudere prima il programma.\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        if (!arguments.positionalArguments().isEmpty())
            return usageError;
        return changePassword(context, bookPath(context, arguments));
    };
    return command;
}

} // namespace vant
