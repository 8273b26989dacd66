#pragma once

#include <QString>

class QFont;

namespace vant {

class Error;

// The program's message boxes: modal, one OK button, no icon. Tests record them instead.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns when the user has pressed OK.
    virtual void show(const QString& text, const QString& title) = 0;
    // A question with "Sì" and "No": true when the user pressed "Sì".
    virtual bool ask(const QString& text, const QString& title) = 0;
};

// Wide enough for the whole title in the frame of a window: the title's width in a larger bold
// of font, and room for the frame's icon and buttons.
int titleWidth(const QString& title, const QFont& font);

// Real boxes, each at least as wide as its title needs.
class QtMessageBoxes final : public MessageBoxes {
public:
    void show(const QString& text, const QString& title) override;
    bool ask(const QString& text, const QString& title) override;
};

inline constexpr const char* errorTitle = "Vant - Errore";

// Shows a failure the way the program reports every failure: its number and description.
void showError(MessageBoxes& messages, const Error& error);

} // namespace vant
