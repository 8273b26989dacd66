#pragma once

#include <QString>

class QLabel;

namespace vant {

// Sets a label's text and gives it the same accessible name, so that a screen reader says what
// the label shows. What the label is for belongs in its accessible description.
void setLabelText(QLabel& label, const QString& text);

} // namespace vant
