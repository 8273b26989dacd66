#pragma once

#include "tool_context.h"

namespace vant {

// The tool's commands, one file each.
Command createCommand();

} // namespace vant
