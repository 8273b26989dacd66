#include "ui/main_window/frmsca.h"

#include "app/clock.h"
#include "app/error_report.h"
#include "print/line_printer.h"
#include "print/print_layout.h"
#include "store/shared_variables.h"
#include "ui/about_box/frm_about.h"
#include "ui/fonts.h"
#include "ui/main_window/caption_label.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/index_tree.h"
#include "ui/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace vant {

namespace {

struct ButtonDesign {
    const char* tooltip;
    const char* themeIcon;
    const char* bundledIcon;
    bool enabled;
};

constexpr ButtonDesign buttonDesigns[] = {
    {"Salva", "document-save", "save", false},    {"Elimina", "user-trash", "delete", false},
    {"Stampa", "document-print", "print", false}, {"Esci", "window-close", "quit", true},
    {"About", "help-contextual", "about", true},
};

QLineEdit* textBox(QWidget* parent, const char* name, const QString& accessibleName, QRect geometry) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(accessibleName);
    box->setGeometry(geometry);
    // The panel sets no length limit of its own.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

} // namespace

Frmsca::Frmsca(SharedVariables& module, const Clock& clock, MessageBoxes& messages, LinePrinter& printer,
               QWidget* parent)
    : QWidget(parent)
    , module_(module)
    , clock_(clock)
    , messages_(messages)
    , printer_(printer) {
    setObjectName(QStringLiteral("frmsca"));
    setWindowTitle(windowCaption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/vant.svg")));
    setFont(tahomaFont(8.25));
    resize(twipsToPixels(10920), twipsToPixels(6705));
    createControls();
    setTabOrderChain();
}

Frmsca::~Frmsca() {
    // The image lists go before the child controls that still paint with them while they close.
    lsteve->setColumnHeaderIcons(nullptr);
    indice->setImageList(nullptr);
}

void Frmsca::createControls() {
    for (int i = 0; i < 5; ++i) {
        const ButtonDesign& design = buttonDesigns[i];
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("pulsanti_%1").arg(i));
        button->setGeometry(twipsRect(480 * i, 0, 375, 375));
        button->setToolTip(QLatin1String(design.tooltip));
        button->setAccessibleName(QLatin1String(design.tooltip));
        button->setIcon(themedIcon(QLatin1String(design.themeIcon), QLatin1String(design.bundledIcon)));
        button->setIconSize(QSize(16, 16));
        button->setEnabled(design.enabled);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { guarded([this, i] { pulsanti_Click(i); }); });
        pulsanti[i] = button;
    }

    lblint = new CaptionLabel(this);
    lblint->setObjectName(QStringLiteral("lblint"));
    lblint->setAccessibleName(QStringLiteral("Titolo della lista"));
    lblint->setGeometry(twipsRect(2400, 0, 8535, 375));
    lblint->setFont(tahomaFont(8.25, true));
    lblint->setChangeHandler([this] { lblint_Change(); });

    indice = new IndexTree(this);
    indice->setObjectName(QStringLiteral("indice"));
    indice->setAccessibleName(QStringLiteral("Indice delle liste"));
    indice->setGeometry(twipsRect(0, 480, 2295, 6135));
    indice->setFont(tahomaFont(8.25));
    connect(indice, &IndexTree::nodeClick, this,
            [this](QTreeWidgetItem* node) { guarded([this, node] { indice_NodeClick(node); }); });

    struct LabelDesign {
        int index;
        QRect geometry;
        const char* caption;
    };
    const LabelDesign labels[] = {
        {2, twipsRect(2400, 480, 855, 255), "Scadenza"},
        {0, twipsRect(4560, 480, 1215, 255), "Da ripetere ogni"},
        {1, twipsRect(6360, 480, 375, 255), "gg."},
        {8, twipsRect(2400, 840, 615, 255), "Evento"},
    };
    for (const LabelDesign& design : labels) {
        auto* label = new QLabel(QLatin1String(design.caption), this);
        label->setObjectName(QStringLiteral("lblsca_%1").arg(design.index));
        label->setAccessibleName(label->text());
        label->setGeometry(design.geometry);
        lblsca.insert(design.index, label);
    }

    txtscad = textBox(this, "txtscad", QStringLiteral("Scadenza"), twipsRect(3120, 480, 1215, 315));
    txtrip = textBox(this, "txtrip", QStringLiteral("Da ripetere ogni"), twipsRect(5760, 480, 495, 315));
    txtrip->setText(QStringLiteral("0"));
    txtinfo = textBox(this, "txtinfo", QStringLiteral("Evento"), twipsRect(3120, 840, 7695, 735));
    // One line in a tall box: the text stands at the top, where the eye starts.
    txtinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblsca[2]->setBuddy(txtscad);
    lblsca[0]->setBuddy(txtrip);
    lblsca[8]->setBuddy(txtinfo);

    lsteve = new EventList(this);
    lsteve->setObjectName(QStringLiteral("lsteve"));
    lsteve->setAccessibleName(QStringLiteral("Lista degli eventi"));
    lsteve->setGeometry(twipsRect(2280, 1680, 8535, 4935));
    connect(lsteve, &EventList::columnClick, this,
            [this](int column) { guarded([this, column] { lsteve_ColumnClick(column); }); });
    connect(lsteve, &EventList::itemClick, this, [this](int row) { guarded([this, row] { lsteve_ItemClick(row); }); });
}

void Frmsca::setTabOrderChain() {
    QList<QWidget*> chain{indice, txtscad, txtrip, txtinfo};
    for (QPushButton* button : pulsanti)
        chain.append(button);
    chain.append(lsteve);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void Frmsca::guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        showError(messages_, asDbError(error));
        Q_EMIT fatalError();
    }
}

QDate Frmsca::today() const {
    return clock_.today();
}

FrmAbout* Frmsca::aboutBox() const {
    return about_.data();
}

void Frmsca::keyPressEvent(QKeyEvent* event) {
    // Enter presses the button that has the focus, otherwise the default button, wherever the
    // focus is in the window: Qt does this only inside dialogs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* target = focused;
        if (!target) {
            for (QPushButton* button : pulsanti)
                if (button->isDefault())
                    target = button;
        }
        if (target && target->isEnabled() && target->isVisible()) {
            target->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Frmsca::makeDefault(Button button) {
    pulsanti[button]->setEnabled(true);
    pulsanti[button]->setDefault(true);
}

void Frmsca::pulsanti_Click(int index) {
    switch (index) {
    case Esci:
        module_.connessione.close();
        close();
        return;
    case About:
        showAbout();
        return;
    case Stampa:
        stampa();
        return;
    case Salva:
        if (indice->selectedTag() == QStringLiteral("as"))
            salva_effetti();
        return;
    case Elimina:
        if (indice->selectedTag() == QStringLiteral("as"))
            elimina_scadenza();
        return;
    default:
        return;
    }
}

void Frmsca::pulisci_form() {
    txtscad->setText(QString());
    txtinfo->setText(QString());
    txtrip->setText(QString());
    // A blank panel stands for a new event.
    riga_selezionata = 0;
    evento_caricato.reset();
    for (Button button : {Salva, Elimina, Stampa}) {
        pulsanti[button]->setDefault(false);
        pulsanti[button]->setEnabled(false);
    }
}

void Frmsca::showAbout() {
    if (!about_) {
        // No owner: the box stays open when the main window goes.
        about_ = new FrmAbout(windowTitle());
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void Frmsca::stampa() {
    // Cancelling the dialog prints nothing.
    if (!printer_.choosePrinter(this))
        return;
    printer_.printLines(
        printedListLines(today(), lblint->caption(), lsteve->printColumns(), lsteve->listModel().rows()));
}

} // namespace vant
