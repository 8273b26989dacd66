#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace vant {

// Runs an action once, when the first paint of a widget is done: work that can wait until the
// widget is on the screen, and that would hold up that paint if it started before.
class AfterFirstPaint final : public QObject {
public:
    // Parented to the widget; gone once the action has run.
    AfterFirstPaint(QWidget& widget, std::function<void()> action);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> action_;
};

} // namespace vant
