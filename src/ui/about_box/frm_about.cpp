#include "ui/about_box/frm_about.h"

#include "version.h"

#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QPainter>

// The resources live in a static library; the linker drops them unless something refers to them.
static void initVantResources() {
    Q_INIT_RESOURCE(vant);
}

namespace vant {

namespace {

// The form was laid out in twips, 15 to a logical pixel.
constexpr int px(int twips) {
    return twips / 15;
}

QRect twipRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& accessibleName, const QRect& geometry,
                  Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleName(accessibleName);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);

    QFont font = parent->font();
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        font.setFamily(QStringLiteral("Tahoma"));
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    label->setFont(font);
    return label;
}

} // namespace

QString versionLine(int major, int minor, int revision) {
    return QStringLiteral("Versione %1.%2.%3").arg(major).arg(minor).arg(revision);
}

FrmAbout::FrmAbout(const QString& mainWindowTitle, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    initVantResources();
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(px(3990), px(2625));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vant.svg")));

    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    lblTitle = makeLabel(this, "lblTitle", QStringLiteral("Nome del programma"), twipRect(0, 120, 3885, 360), centred);
    lblVersion = makeLabel(this, "lblVersion", QStringLiteral("Versione"), twipRect(0, 480, 3885, 345), centred);
    lblDescription = makeLabel(this, "lblDescription", QStringLiteral("Descrizione"), twipRect(0, 840, 3885, 1050),
                               Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setWordWrap(true);
    lblDisclaimer =
        makeLabel(this, "lblDisclaimer", QStringLiteral("Note legali"), twipRect(0, 2280, 3870, 345), centred);

    Form_Load(mainWindowTitle);
}

void FrmAbout::Form_Load(const QString& mainWindowTitle) {
    setWindowTitle(mainWindowTitle);
    lblTitle->setText(QString::fromUtf8(version::productName));
    lblVersion->setText(versionLine(version::major, version::minor, version::revision));
    lblDisclaimer->setText(QString::fromUtf8(version::legalCopyright));
    lblDescription->setText(QString::fromUtf8(version::comments));
}

void FrmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // An etched rule: a two-pixel white line with a one-pixel grey one over its upper half.
    QPainter painter(this);
    const int y = px(2040);
    painter.fillRect(0, y, px(3855), 2, Qt::white);
    painter.fillRect(0, y, px(3840), 1, QColor(0x80, 0x80, 0x80));
}

} // namespace vant
