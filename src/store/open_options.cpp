#include "store/open_options.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace vant {

OpenOptions::Access OpenOptions::accessFor(const QString& path) {
    const QFileInfo file(path);
    const QByteArray nativeFile = QFile::encodeName(file.absoluteFilePath());
    const QByteArray nativeFolder = QFile::encodeName(file.absolutePath());
    // The journal of each change is made in the folder, so both must be writable.
    const bool writable = ::access(nativeFile.constData(), W_OK) == 0 && ::access(nativeFolder.constData(), W_OK) == 0;
    return writable ? Access::ReadWrite : Access::ReadOnly;
}

} // namespace vant
