#include "ui/main_window/caption_label.h"

namespace vant {

void CaptionLabel::setCaption(const QString& caption) {
    if (caption == text())
        return;
    setText(caption);
    if (onChange_)
        onChange_();
}

} // namespace vant
