#pragma once

#include <QStringList>
#include <QTextStream>

namespace vant {

// The companion tool: "vant-db create [PATH]" writes an empty database (by default beside the
// program). Arguments exclude the program name. Returns the process exit code.
int runVantDb(const QStringList& arguments, const QString& programFolder, const QString& password, QTextStream& out,
              QTextStream& err);

} // namespace vant
