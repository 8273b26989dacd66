#pragma once

#include <QFont>

namespace vant {

// Tahoma at the given size; where it is missing, a sans-serif of about its width, so that the
// captions fit the places they were laid out for.
QFont tahomaFont(qreal pointSize, bool bold = false);

} // namespace vant
