#pragma once

#include <QString>
#include <optional>

namespace vant {

// The database file's name, beside the program.
inline constexpr const char* databaseFileName = "db_vant.mdb";
// The file's path in a folder, with exactly one separator between them.
QString databasePath(const QString& folder);

// VANT_DB_PASSWORD when it is set and not empty. Never log, print or show it.
std::optional<QString> environmentPassword();
// The program's former built-in password, so that files made with it keep opening.
QString defaultDatabasePassword();
// The environment's password, otherwise the default. Books whose password may be in the desktop's
// secret store take theirs from bookPassword (password_sources.h).
QString databasePassword();

} // namespace vant
