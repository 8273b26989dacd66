#pragma once

#include <QString>
#include <optional>

namespace vant {

struct ToolContext;

// Reads passwords one line each: from a terminal after a prompt and without echo, otherwise
// plainly from the input (a pipe, a file, a test's buffer).
class PasswordReader {
public:
    explicit PasswordReader(const ToolContext& context);

    // Whether the input is a terminal, where a person can be asked.
    bool onTerminal() const { return terminal_ >= 0; }
    std::optional<QString> read(const QString& prompt) const;

private:
    const ToolContext& context_;
    int terminal_;
};

// The password of the book at path as the tool finds it: from the sources, otherwise asked on a
// terminal. Throws Error when none opens the book. A book still to be made gets VANT_DB_PASSWORD
// or the default password.
QString toolBookPassword(const ToolContext& context, const QString& path);

// Whether password opens the book at path; other failures are thrown.
bool opensBook(const QString& path, const QString& password);

} // namespace vant
