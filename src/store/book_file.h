#pragma once

#include <QString>

namespace vant {

class Error;

// The book's path in a folder, as the program looks for it beside itself: db_vant.mdb there, with
// exactly one separator between them. Throws Error for an empty folder, one that is not known.
QString bookPathIn(const QString& folder);
// Why the book beside the program cannot be found when the program's folder is not known.
QString programFolderUnknown();

// The book's full path with every link resolved where the file exists, as given otherwise: one
// name for one file, however it is reached.
QString canonicalBookPath(const QString& path);

// Whether the file at path can be told to be no book without any key: it is empty, an SQLite
// database without encryption, or not a whole number of the book's pages long.
bool isPlainlyNoBook(const QString& path);

// Whether a failure to open a book is its key's refusal (SQLITE_NOTADB), which another password
// may overcome, rather than a missing file, a lock or the like.
bool refusesKey(const Error& failure);

// The failure of a book that none of the passwords tried opens: a wrong key, a damaged first page
// and random bytes look alike to the engine, so it names both; or, for a file that is plainly no
// book, that.
Error refusedBook(const QString& path);

} // namespace vant
