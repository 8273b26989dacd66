#include "ui/edit_panel.h"

#include "core/day_number.h"
#include "core/event.h"
#include "ui/list_column.h"
#include "ui/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <limits>

namespace vant {

namespace {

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

// The places are the design's, in twips from the panel's top-left corner.
EditPanel::EditPanel(QWidget* parent)
    : QWidget(parent) {
    struct LabelDesign {
        int index;
        QRect geometry;
        const char* caption;
    };
    const LabelDesign labels[] = {
        {2, twipsRect(0, 0, 855, 255), "Scadenza"},
        {0, twipsRect(2160, 0, 1215, 255), "Da ripetere ogni"},
        {8, twipsRect(0, 360, 615, 255), "Evento"},
    };
    std::array<QLabel*, 3> captions{};
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        auto* label = new QLabel(QLatin1String(labels[i].caption), this);
        label->setObjectName(QStringLiteral("lblsca_%1").arg(labels[i].index));
        label->setAccessibleName(label->text());
        label->setGeometry(labels[i].geometry);
        captions[i] = label;
    }

    dueDateEdit_ = textBox(this, "txtscad", QStringLiteral("Scadenza"), twipsRect(720, 0, 1215, 315));
    repeatEdit_ = textBox(this, "txtrip", QStringLiteral("Da ripetere ogni"), twipsRect(3360, 0, 495, 315));
    repeatEdit_->setText(QStringLiteral("0"));
    // Where the caption "gg." stood, as tall as the interval box and wide enough for "mesi".
    unitBox_ = new QComboBox(this);
    unitBox_->setObjectName(QStringLiteral("repeatUnit"));
    unitBox_->setAccessibleName(QStringLiteral("Unità di ripetizione"));
    unitBox_->setGeometry(twipsRect(3960, 0, 900, 315));
    for (const RepeatUnit unit : {RepeatUnit::Days, RepeatUnit::Months, RepeatUnit::Years})
        unitBox_->addItem(unitLabel(unit), int(unit));
    textEdit_ = textBox(this, "txtinfo", QStringLiteral("Evento"), twipsRect(720, 360, 7695, 735));
    // One line in a tall box: the text stands at the top, where the eye starts.
    textEdit_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    captions[0]->setBuddy(dueDateEdit_);
    captions[1]->setBuddy(repeatEdit_);
    captions[2]->setBuddy(textEdit_);
}

void EditPanel::load(const Event& event) {
    dueDateEdit_->setText(fieldText(event, EventField::DueDate));
    repeatEdit_->setText(event.calendar ? QString::number(event.calendar->count)
                                        : fieldText(event, EventField::RepeatDays));
    setUnit(event.calendar ? event.calendar->unit : RepeatUnit::Days);
    textEdit_->setText(fieldText(event, EventField::Text));
    textEdit_->setCursorPosition(0);
}

void EditPanel::clear() {
    dueDateEdit_->setText(QString());
    textEdit_->setText(QString());
    repeatEdit_->setText(QString());
    setUnit(RepeatUnit::Days);
}

TypedEvent EditPanel::typed() const {
    return {dueDateEdit_->text(), repeatEdit_->text(), textEdit_->text(), unit()};
}

RepeatUnit EditPanel::unit() const {
    return RepeatUnit(unitBox_->currentData().toInt());
}

void EditPanel::setUnit(RepeatUnit unit) {
    unitBox_->setCurrentIndex(unitBox_->findData(int(unit)));
}

void EditPanel::showTyped(const TypedEvent& typed) {
    dueDateEdit_->setText(typed.dueDate);
    repeatEdit_->setText(typed.repeatDays);
    textEdit_->setText(typed.text);
    textEdit_->setCursorPosition(0);
    setUnit(typed.unit);
}

void EditPanel::showDueDate(QDate due) {
    dueDateEdit_->setText(screenDate(due));
}

void EditPanel::focusField(TypedField field) {
    (field == TypedField::DueDate ? dueDateEdit_ : repeatEdit_)->setFocus();
}

void EditPanel::setReadOnly(const QString& why) {
    for (QLineEdit* box : {dueDateEdit_, repeatEdit_, textEdit_}) {
        box->setReadOnly(true);
        box->setToolTip(why);
    }
    unitBox_->setEnabled(false);
    unitBox_->setToolTip(why);
}

QList<QWidget*> EditPanel::boxes() const {
    return {dueDateEdit_, repeatEdit_, unitBox_, textEdit_};
}

} // namespace vant
