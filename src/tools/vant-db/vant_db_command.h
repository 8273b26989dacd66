#pragma once

#include "tools/vant-db/tool_context.h"

namespace vant {

// The companion tool. Arguments exclude the program name. Returns the process exit code.
int runVantDb(const QStringList& arguments, const ToolContext& context);

// The same with the one password for every book and no standard input.
int runVantDb(const QStringList& arguments, const QString& programFolder, const QString& password, QTextStream& out,
              QTextStream& err);

} // namespace vant
