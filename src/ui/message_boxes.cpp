#include "ui/message_boxes.h"

#include "core/error.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace vant {

int titleWidth(const QString& title, const QFont& font) {
    QFont titleFont = font;
    // Window managers mostly write titles in bold, and often larger than the window's own text.
    titleFont.setBold(true);
    if (font.pointSizeF() > 0)
        titleFont.setPointSizeF(font.pointSizeF() * 1.25);
    else
        titleFont.setPixelSize(font.pixelSize() * 5 / 4);
    const QFontMetrics metrics(titleFont);
    // The frame's icon and buttons (minimise, maximise, close) and the margins between them take
    // about a line height and a half each.
    return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

void QtMessageBoxes::show(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // The box sizes itself to its text; a spacer across its grid holds it wide enough for the title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        const int width = titleWidth(title, box.font()) - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.exec();
}

bool QtMessageBoxes::ask(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sì"));
    box.button(QMessageBox::No)->setText(QStringLiteral("No"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void showError(MessageBoxes& messages, const Error& error) {
    messages.show(QStringLiteral("Errore %1:\n\n%2").arg(error.number()).arg(error.description()),
                  QString::fromLatin1(errorTitle));
}

} // namespace vant
