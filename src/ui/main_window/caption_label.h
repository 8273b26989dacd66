#pragma once

#include <QLabel>

namespace vant {

// A label that reports every change of its caption, as the list title needs.
class CaptionLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    QString caption() const { return text(); }
    // Emits captionChanged only when the text really changes.
    void setCaption(const QString& caption);

Q_SIGNALS:
    void captionChanged();
};

} // namespace vant
