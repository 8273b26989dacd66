#pragma once

#include <QFont>

namespace vant {

// Tahoma at the given size: the system's, or else Wine's from Debian's fonts-wine; where both are
// missing, a sans-serif of about its width, so that the captions fit the places they were laid
// out for.
QFont tahomaFont(qreal pointSize, bool bold = false);

} // namespace vant
