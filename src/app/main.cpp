#include "core/clock.h"
#include "core/private_memory.h"
#include "core/program_file.h"
#include "print/qt_line_printer.h"
#include "store/book_file.h"
#include "store/book_password_notes.h"
#include "store/event_store.h"
#include "store/keychain_secret_store.h"
#include "store/password_sources.h"
#include "ui/application_identity.h"
#include "ui/first_paint_exit.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/password_dialog.h"
#include "ui/qt_translations.h"
#include "ui/startup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTranslator>

int main(int argc, char** argv) {
    vant::keepMemoryPrivate();
    QApplication app(argc, argv);
    vant::nameApplication();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vant.svg")));

    // Dates, standard buttons and the print dialog in Italian, as the rest of the program.
    QTranslator qtTranslations;
    if (vant::useProgramLanguage(qtTranslations))
        QApplication::installTranslator(&qtTranslations);

    vant::EventStore store;
    vant::SystemClock clock;
    vant::QtMessageBoxes messages;
    vant::QtLinePrinter printer;
    // The password comes from the same sources as the companion tool's; a keyring that waits to
    // be unlocked is not waited for, the dialog asks instead.
    // Not applicationDirPath(): it is empty for a folder whose name is not valid UTF-8. An unknown
    // folder leaves the path empty, which the start-up refuses.
    const QString programFile = vant::runningProgramFile();
    const QString bookPath =
        programFile.isEmpty() ? QString() : vant::bookPathIn(QFileInfo(programFile).absolutePath());
    vant::KeychainSecretStore secrets(vant::KeychainSecretStore::defaultService, vant::KeychainSecretStore::lockedWait);
    vant::BookPasswordNotes notes;
    vant::PasswordSources sources(secrets, notes);
    vant::PasswordDialog prompt;
    const vant::StartupSettings settings{.bookPath = bookPath,
                                         .password = {},
                                         .lockWait = vant::OpenOptions::defaultLockWait,
                                         .sources = &sources,
                                         .prompt = &prompt,
                                         .syncSecrets = &secrets};

    std::unique_ptr<vant::MainWindow> window = vant::startProgram(store, settings, clock, messages, printer);
    if (!window)
        return 1;
    QObject::connect(window.get(), &vant::MainWindow::fatalError, &app, [] { QCoreApplication::exit(1); });
    if (vant::FirstPaintExit::requested())
        new vant::FirstPaintExit(*window->findChild<QAbstractItemView*>(QStringLiteral("lsteve"))->viewport());
    return app.exec();
}
