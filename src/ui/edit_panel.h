#pragma once

#include "core/typed_input.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLineEdit;

namespace vant {

struct Event;

// The edit panel: the due date, the repeat interval and the text of one event, each in a box
// beside its caption. It holds what the user types; what a save makes of it is checkSave's.
class EditPanel : public QWidget {
    Q_OBJECT

public:
    // Built with the interval "0", as the window shows before start-up.
    explicit EditPanel(QWidget* parent = nullptr);

    // Shows an event to change; a long text shows its beginning.
    void load(const Event& event);
    void clear();
    TypedEvent typed() const;
    // Shows what was typed, as it was typed.
    void showTyped(const TypedEvent& typed);
    // Shows a due date in the form the lists show it.
    void showDueDate(QDate due);
    void focusField(TypedField field);
    // The boxes show what is loaded and take no typing; each tells why in its tooltip.
    void setReadOnly(const QString& why);
    // The boxes and the unit's drop-down, in their tab order.
    QList<QWidget*> boxes() const;
    RepeatUnit unit() const;
    void setUnit(RepeatUnit unit);

private:
    QLineEdit* dueDateEdit_;
    QLineEdit* repeatEdit_;
    QComboBox* unitBox_;
    QLineEdit* textEdit_;
};

} // namespace vant
