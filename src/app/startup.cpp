#include "app/startup.h"

#include "app/error_report.h"
#include "app/index_builder.h"
#include "store/shared_variables.h"
#include "ui/main_window/caption_label.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/frmsca.h"
#include "ui/main_window/index_tree.h"

#include <QGuiApplication>
#include <QScreen>

namespace vant {

namespace {

void centreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

std::unique_ptr<Frmsca> avvio_programma(SharedVariables& module, const StartupSettings& settings, const Clock& clock,
                                        MessageBoxes& messages, LinePrinter& printer) {
    try {
        module.connessione.open(settings.databasePath, settings.password, settings.lockWait);
    } catch (const std::exception& error) {
        showError(messages, asDbError(error));
        return nullptr;
    }

    auto frmsca = std::make_unique<Frmsca>(module, clock, messages, printer);
    frmsca->indice->setImageList(&frmsca->imgl1);
    frmsca->lsteve->setColumnHeaderIcons(&frmsca->imgl);
    centreOnScreen(*frmsca);
    frmsca->show();
    frmsca->indice->setFocus();
    try {
        carica_indice(*frmsca->indice, module);
        frmsca->indice->selectNode(2);
        // A caption of one blank opens today's list.
        frmsca->lblint->setCaption(QStringLiteral(" "));
    } catch (const std::exception& error) {
        showError(messages, asDbError(error));
        return nullptr;
    }
    return frmsca;
}

} // namespace vant
