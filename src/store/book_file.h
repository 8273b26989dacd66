#pragma once

#include <QString>

namespace vant {

// The book's path in a folder, as the program looks for it beside itself: db_vant.mdb there, with
// exactly one separator between them. Throws Error for an empty folder, one that is not known.
QString bookPathIn(const QString& folder);
// Why the book beside the program cannot be found when the program's folder is not known.
QString programFolderUnknown();

// The book's full path with every link resolved where the file exists, as given otherwise: one
// name for one file, however it is reached.
QString canonicalBookPath(const QString& path);

} // namespace vant
