#include "ui/message_boxes.h"

#include "core/error.h"

#include <QApplication>
#include <QMessageBox>

namespace vant {

void QtMessageBoxes::show(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void showError(MessageBoxes& messages, const Error& error) {
    messages.show(QStringLiteral("Errore %1:\n\n%2").arg(error.number()).arg(error.description()),
                  QString::fromLatin1(errorTitle));
}

} // namespace vant
