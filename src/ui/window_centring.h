#pragma once

class QWidget;

namespace vant {

// Centres a shown top-level window, frame and all, on its screen. An X11 window manager gives the
// frame only after the window is mapped, so that a placement made before counts the client area
// alone: until the user's first press or key, each place the window system reports away from the
// centre is mended, a few times at most.
void centreOnScreen(QWidget& window);

} // namespace vant
