#include "ui/after_first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vant {

AfterFirstPaint::AfterFirstPaint(QWidget& widget, std::function<void()> action)
    : QObject(&widget)
    , action_(std::move(action)) {
    widget.installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Once this paint is done.
        QTimer::singleShot(0, this, [this] {
            action_();
            deleteLater();
        });
    }
    return false;
}

} // namespace vant
