#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace vant {

void QtMessageBoxes::show(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace vant
