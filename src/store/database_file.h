#pragma once

#include <QString>

namespace vant {

// The database file's name, beside the program.
inline constexpr const char* databaseFileName = "db_vant.mdb";
// The file's path in a folder, with exactly one separator between them.
QString databasePath(const QString& folder);

// The database password: VANT_DB_PASSWORD when it is set and not empty, otherwise the program's default, so
// that files made with the default keep opening. Never log, print or show it.
QString databasePassword();

} // namespace vant
