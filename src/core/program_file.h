#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vant {

// A name as the system gives it (an argument, a path), or nothing when it is not valid UTF-8:
// Qt would turn its bytes into U+FFFD, the name of another file.
std::optional<QString> nameFromBytes(const QByteArray& bytes);

// The running program's own file as the system names it (/proc/self/exe, links resolved); empty
// when it cannot be read or its name is not valid UTF-8. Qt's applicationDirPath() gives an
// empty folder for such a name, and the book beside the program would become /db_vant.mdb.
QString runningProgramFile();

} // namespace vant
