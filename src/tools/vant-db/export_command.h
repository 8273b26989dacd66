#pragma once

#include "tools/vant-db/tool_context.h"

#include <QDateTime>
#include <functional>

namespace vant {

// The export command with the moment that goes into each calendar event's DTSTAMP taken from now;
// exportCommand() takes the system's current time.
Command exportCommand(std::function<QDateTime()> now);

} // namespace vant
