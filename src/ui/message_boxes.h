#pragma once

#include <QString>

namespace vant {

class Error;

// The program's message boxes: modal, one OK button, no icon. Tests record them instead.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns when the user has pressed OK.
    virtual void show(const QString& text, const QString& title) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
public:
    void show(const QString& text, const QString& title) override;
};

inline constexpr const char* errorTitle = "Vant - Errore";

// Shows a failure the way the program reports every failure: its number and description.
void showError(MessageBoxes& messages, const Error& error);

} // namespace vant
