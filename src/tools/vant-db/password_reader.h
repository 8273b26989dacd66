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

} // namespace vant
