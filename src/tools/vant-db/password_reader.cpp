#include "tools/vant-db/password_reader.h"

#include "tools/vant-db/tool_context.h"

#include <QFile>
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

int terminalOf(QTextStream& in) {
    const auto* file = qobject_cast<const QFile*>(in.device());
    const int handle = file ? file->handle() : -1;
    return handle >= 0 && ::isatty(handle) ? handle : -1;
}

} // namespace

PasswordReader::PasswordReader(const ToolContext& context)
    : context_(context)
    , terminal_(terminalOf(context.in)) {}

std::optional<QString> PasswordReader::read(const QString& prompt) const {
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

} // namespace vant
