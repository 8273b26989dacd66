#include "ui/startup.h"

#include "core/error.h"
#include "store/event_store.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace vant {

std::unique_ptr<MainWindow> startProgram(EventStore& store, const StartupSettings& settings, const Clock& clock,
                                         MessageBoxes& messages, LinePrinter& printer) {
    try {
        store.open(settings.databasePath, settings.password, settings.lockWait);
        auto window = std::make_unique<MainWindow>(store, clock, messages, printer);
        window->start();
        return window;
    } catch (const std::exception& failure) {
        showError(messages, Error::from(failure));
        return nullptr;
    }
}

} // namespace vant
