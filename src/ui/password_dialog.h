#pragma once

#include "ui/password_prompt.h"

namespace vant {

// Asks in a modal dialog: the book's full path, a password field that shows no text, the choice
// to keep the password in the keyring, OK and Annulla.
class PasswordDialog final : public PasswordPrompt {
public:
    std::optional<PasswordAnswer> ask(const QString& bookPath, bool offerRemember, const QString& problem) override;
};

} // namespace vant
