#include "ui/window_centring.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace vant {

namespace {

// Where the window's frame is centred on its screen.
std::optional<QPoint> centredFramePosition(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        return std::nullopt;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

void centreFrame(QWidget& window) {
    if (const std::optional<QPoint> place = centredFramePosition(window))
        window.move(*place);
}

// While the window manager frames and places the window, each place it reports away from the
// centre is mended. The user's first press or key, or a few mends, end it, so that the user's
// own moves stay where they are put.
class CentringWhileFramed : public QObject {
public:
    CentringWhileFramed(QWidget& window, QWindow& handle)
        : QObject(&handle)
        , window_(&window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            end(watched);
            break;
        case QEvent::Move:
        case QEvent::Expose:
            // Qt's notion of the frame follows the event: it is read once the event is handled.
            QMetaObject::invokeMethod(this, &CentringWhileFramed::mend, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void mend() {
        if (!window_ || !window_->windowHandle() || !window_->windowHandle()->isExposed())
            return;
        if (centredFramePosition(*window_) == window_->frameGeometry().topLeft())
            return;
        if (++mends_ > maximumMends) {
            end(window_->windowHandle());
            return;
        }
        centreFrame(*window_);
    }

    void end(QObject* watched) {
        watched->removeEventFilter(this);
        deleteLater();
    }

    static constexpr int maximumMends = 3;
    QPointer<QWidget> window_;
    int mends_ = 0;
};

} // namespace

void centreOnScreen(QWidget& window) {
    centreFrame(window);
    QWindow* handle = window.windowHandle();
    if (!handle || handle->isExposed())
        return;
    handle->installEventFilter(new CentringWhileFramed(window, *handle));
}

} // namespace vant
