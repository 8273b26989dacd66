#include "app/clock.h"
#include "app/qt_translations.h"
#include "app/startup.h"
#include "print/qt_line_printer.h"
#include "store/database_file.h"
#include "store/shared_variables.h"
#include "ui/main_window/frmsca.h"
#include "ui/message_boxes.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vant"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vant.svg")));

    // Qt's own texts (standard buttons, the print dialog) in the user's language.
    QTranslator qtTranslations;
    if (vant::loadQtTranslations(qtTranslations, QLocale()))
        QApplication::installTranslator(&qtTranslations);

    vant::SharedVariables module;
    vant::SystemClock clock;
    vant::QtMessageBoxes messages;
    vant::QtLinePrinter printer;
    const vant::StartupSettings settings{vant::databasePath(QApplication::applicationDirPath()),
                                         vant::databasePassword()};

    std::unique_ptr<vant::Frmsca> window = vant::avvio_programma(module, settings, clock, messages, printer);
    if (!window)
        return 1;
    QObject::connect(window.get(), &vant::Frmsca::fatalError, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
