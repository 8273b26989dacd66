#include "ui/password_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vant {

std::optional<PasswordAnswer> PasswordDialog::ask(const QString& bookPath, bool offerRemember, const QString& problem) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmPassword"));
    dialog.setWindowTitle(QStringLiteral("Vant - Password del database"));
    auto* layout = new QVBoxLayout(&dialog);

    auto* path = new QLabel(&dialog);
    path->setObjectName(QStringLiteral("lblDatabase"));
    path->setTextFormat(Qt::PlainText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setText(QStringLiteral("Password del database:\n") +
                  QDir::toNativeSeparators(QFileInfo(bookPath).absoluteFilePath()));
    layout->addWidget(path);

    auto* problemLabel = new QLabel(problem, &dialog);
    problemLabel->setObjectName(QStringLiteral("lblProblema"));
    problemLabel->setTextFormat(Qt::PlainText);
    problemLabel->setVisible(!problem.isEmpty());
    layout->addWidget(problemLabel);

    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("txtPassword"));
    field->setEchoMode(QLineEdit::Password);
    field->setAccessibleName(QStringLiteral("Password"));
    path->setBuddy(field);
    layout->addWidget(field);

    auto* remember = new QCheckBox(QStringLiteral("Ricorda la password nel portachiavi"), &dialog);
    remember->setObjectName(QStringLiteral("chkRicorda"));
    remember->setVisible(offerRemember);
    layout->addWidget(remember);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdAnnulla"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return PasswordAnswer{field->text(), offerRemember && remember->isChecked()};
}

} // namespace vant
