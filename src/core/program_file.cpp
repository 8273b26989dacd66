#include "core/program_file.h"

#include <QFile>
#include <climits>
#include <unistd.h>

namespace vant {

std::optional<QString> nameFromBytes(const QByteArray& bytes) {
    const QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

QString runningProgramFile() {
    QByteArray bytes(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", bytes.data(), std::size_t(bytes.size()));
    if (length <= 0 || length >= bytes.size())
        return QString();
    bytes.truncate(length);
    // A file deleted or replaced while it runs is named with a " (deleted)" after it.
    if (!bytes.startsWith('/') || bytes.endsWith(" (deleted)"))
        return QString();
    return nameFromBytes(bytes).value_or(QString());
}

} // namespace vant
