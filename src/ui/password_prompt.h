#pragma once

#include <QString>
#include <optional>

namespace vant {

// What the user typed when asked for a book's password.
struct PasswordAnswer {
    QString password;
    // Whether the password is to be kept in the desktop's keyring.
    bool remember = false;
};

// Asks the user for a book's password before the main window. Tests replace it with one of their
// own.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;

    // Asks for the password of the book at bookPath, offering to keep it in the keyring where
    // offerRemember, with problem (such as a wrong password) shown above the field unless it is
    // empty. None when the user cancels.
    virtual std::optional<PasswordAnswer> ask(const QString& bookPath, bool offerRemember, const QString& problem) = 0;
};

} // namespace vant
