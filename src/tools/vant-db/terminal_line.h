#pragma once

#include <QString>

namespace vant {

// A text as one line of output, whatever line breaks it holds; and no control character (an
// escape sequence, a bell, a tab) reaches the terminal: each becomes a space, a CRLF one space.
QString terminalLine(const QString& text);

} // namespace vant
