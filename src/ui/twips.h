#pragma once

#include <QRect>

namespace vant {

// Window coordinates are given in twips, 15 to a logical pixel (96 dpi).
inline constexpr int twipsPerPixel = 15;
constexpr int twipsToPixels(int twips) {
    return twips / twipsPerPixel;
}
constexpr int pixelsToTwips(int pixels) {
    return pixels * twipsPerPixel;
}
constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace vant
