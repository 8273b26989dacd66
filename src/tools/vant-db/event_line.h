#pragma once

#include "core/event.h"

#include <QString>

namespace vant {

// An event as "list" prints it: "dd/mm/yyyy  rip  testo", with "ID  " first when withId, the text
// as one line without control characters (see terminalLine).
QString eventLine(const Event& event, bool withId);

} // namespace vant
