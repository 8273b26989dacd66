#include "ui/about_dialog.h"

#include "ui/fonts.h"
#include "ui/label_text.h"
#include "ui/twips.h"
#include "version.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>

namespace vant {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& role, const QRect& geometry,
                  Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // A screen reader reads the text shown as the name, and this as what it is.
    label->setAccessibleDescription(role);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);

    label->setFont(tahomaFont(12));
    return label;
}

} // namespace

QString versionLine(int major, int minor, int revision) {
    return QStringLiteral("Versione %1.%2.%3").arg(major).arg(minor).arg(revision);
}

AboutDialog::AboutDialog(const QString& mainWindowTitle, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(twipsToPixels(3990), twipsToPixels(2625));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vant.svg")));

    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    titleLabel_ =
        makeLabel(this, "lblTitle", QStringLiteral("Nome del programma"), twipsRect(0, 120, 3885, 360), centred);
    versionLabel_ = makeLabel(this, "lblVersion", QStringLiteral("Versione"), twipsRect(0, 480, 3885, 345), centred);
    descriptionLabel_ = makeLabel(this, "lblDescription", QStringLiteral("Descrizione"), twipsRect(0, 840, 3885, 1050),
                                  Qt::AlignLeft | Qt::AlignTop);
    descriptionLabel_->setWordWrap(true);
    noticeLabel_ =
        makeLabel(this, "lblDisclaimer", QStringLiteral("Note legali"), twipsRect(0, 2280, 3870, 345), centred);

    fillTexts(mainWindowTitle);
}

void AboutDialog::fillTexts(const QString& mainWindowTitle) {
    setWindowTitle(mainWindowTitle);
    setLabelText(*titleLabel_, QString::fromUtf8(version::productName));
    setLabelText(*versionLabel_, versionLine(version::major, version::minor, version::revision));
    setLabelText(*noticeLabel_, QString::fromUtf8(version::legalCopyright));
    setLabelText(*descriptionLabel_, QString::fromUtf8(version::comments));
}

void AboutDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // An etched rule: a two-pixel white line with a one-pixel grey one over its upper half.
    QPainter painter(this);
    const int y = twipsToPixels(2040);
    painter.fillRect(0, y, twipsToPixels(3855), 2, Qt::white);
    painter.fillRect(0, y, twipsToPixels(3840), 1, QColor(0x80, 0x80, 0x80));
}

} // namespace vant
