#pragma once

#include <QString>

namespace vant {

// Rewrites every #mm/dd/yyyy# date literal that stands outside a single-quoted string into its
// day number, and nothing else, so that the program's statements run on SQLite as written.
// Throws DbError for a literal that is not a real date.
QString translateJetDates(const QString& statement);

} // namespace vant
