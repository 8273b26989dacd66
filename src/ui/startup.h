#pragma once

#include "store/open_options.h"

#include <QString>
#include <chrono>
#include <memory>

namespace vant {

class Clock;
class EventStore;
class LinePrinter;
class MainWindow;
class MessageBoxes;
class PasswordPrompt;
class PasswordSources;
class SecretStore;

struct StartupSettings {
    // Empty when the program's folder is not known: refused with a message.
    QString bookPath;
    // The book's password; where empty, it comes from the sources or, when none opens the book,
    // from the prompt.
    QString password;
    // How long a lock that another program holds is waited for.
    std::chrono::milliseconds lockWait = OpenOptions::defaultLockWait;
    PasswordSources* sources = nullptr;
    PasswordPrompt* prompt = nullptr;
    // Where the window's sync with a calendar server reads the server's password; may be null.
    SecretStore* syncSecrets = nullptr;
};

// How many times a wrong password may be typed before the program ends.
inline constexpr int passwordTries = 3;

// Takes the book's lock, opens the book and shows the main window with today's list; the window
// holds the lock while it lives. A book that another program holds is refused untouched; one whose
// file or folder cannot be written, or whose lock cannot be made, is opened read-only. On a
// failure its message comes first, before any window, and nothing is returned. Where no password
// is given and no source opens the book, the prompt asks up to passwordTries times; when the user
// cancels, nothing is returned and nothing shown. The key is derived on another thread while the
// window is built.
std::unique_ptr<MainWindow> startProgram(EventStore& store, const StartupSettings& settings, const Clock& clock,
                                         MessageBoxes& messages, LinePrinter& printer);

} // namespace vant
