#pragma once

#include <QString>

namespace vant {

// The book's path in a folder, as the program looks for it beside itself: db_vant.mdb there, with
// exactly one separator between them.
QString bookPathIn(const QString& folder);

// The book's full path with every link resolved where the file exists, as given otherwise: one
// name for one file, however it is reached.
QString canonicalBookPath(const QString& path);

} // namespace vant
