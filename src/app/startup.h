#pragma once

#include "store/connection.h"

#include <QString>
#include <chrono>
#include <memory>

namespace vant {

class Clock;
class Frmsca;
class LinePrinter;
class MessageBoxes;
struct SharedVariables;

struct StartupSettings {
    QString databasePath;
    QString password;
    // How long a lock that another program holds is waited for.
    std::chrono::milliseconds lockWait = Connection::defaultLockWait;
};

// The start-up routine: opens the database, shows the main window, builds the index and opens
// today's list. On a failure the message box comes first and nothing is returned; the window,
// if it was already shown, goes with the returned pointer.
std::unique_ptr<Frmsca> avvio_programma(SharedVariables& module, const StartupSettings& settings, const Clock& clock,
                                        MessageBoxes& messages, LinePrinter& printer);

} // namespace vant
