#pragma once

#include "tools/vant-db/tool_context.h"

#include <QStringList>

namespace vant {

// The companion tool. Arguments exclude the program name. Returns the process exit code.
int runVantDb(const QStringList& arguments, const ToolContext& context);

} // namespace vant
