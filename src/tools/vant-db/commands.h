#pragma once

#include "tools/vant-db/tool_context.h"

namespace vant {

// The tool's commands, one file each.
Command createCommand();
Command todayCommand();
Command addCommand();
Command listCommand();
Command deleteCommand();
Command autostartCommand();
Command exportCommand();
Command importMdbCommand();
Command importIcsCommand();
Command passwdCommand();
Command checkCommand();
Command backupCommand();
Command indexCommand();
Command syncCommand();

// The parts of "sync", each in a file of its own; the arguments as syncCommand reads them.
int setUpSync(const ToolContext& context, const QCommandLineParser& arguments);
int forgetSync(const ToolContext& context, const QCommandLineParser& arguments);
int printSyncStatus(const ToolContext& context, const QCommandLineParser& arguments);

} // namespace vant
