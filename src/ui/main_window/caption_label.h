#pragma once

#include <QLabel>
#include <functional>

namespace vant {

// A label that reports every change of its caption, as the list title needs. The handler is
// called directly, not through a signal, so that a failure in it reaches the caller that set
// the caption.
class CaptionLabel : public QLabel {
public:
    using QLabel::QLabel;
    QString caption() const { return text(); }
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }
    // Runs the change handler only when the text really changes.
    void setCaption(const QString& caption);

private:
    std::function<void()> onChange_;
};

} // namespace vant
