#pragma once

#include "tools/vant-db/tool_context.h"

namespace vant {

// The tool's commands, one file each.
Command createCommand();
Command todayCommand();
Command autostartCommand();
Command exportCommand();
Command importMdbCommand();
Command importIcsCommand();
Command passwdCommand();
Command checkCommand();
Command backupCommand();
Command indexCommand();

} // namespace vant
