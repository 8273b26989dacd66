#include "store/owner_only_file.h"

#include "core/error.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vant {

void createOwnerOnlyFile(const QString& path) {
    // O_EXCL: never overwrite, even if a file appears between a check and the write.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST)
            throw Error(ErrorNumber::fileExists, QStringLiteral("Il file %1 esiste già.").arg(path));
        throw Error(error, QStringLiteral("Impossibile creare il file %1: %2.")
                               .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
}

} // namespace vant
