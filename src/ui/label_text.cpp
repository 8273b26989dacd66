#include "ui/label_text.h"

#include <QLabel>

namespace vant {

void setLabelText(QLabel& label, const QString& text) {
    label.setText(text);
    label.setAccessibleName(text);
}

} // namespace vant
