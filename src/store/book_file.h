#pragma once

#include <QString>

namespace vant {

// The book's file name, beside the program.
inline constexpr const char* bookFileName = "db_vant.mdb";
// The book's path in a folder, with exactly one separator between them.
QString bookPathIn(const QString& folder);

} // namespace vant
