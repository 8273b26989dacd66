#include "tools/vant-db/replacement_file.h"

#include "core/error.h"
#include "store/file_kind.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vant {

ReplacementFile::ReplacementFile(const QString& path)
    : path_(path)
    , nativePath_(QFile::encodeName(path)) {
    const int mode = checkTarget();
    const QFileInfo target(path);
    // Hidden, in the same folder: a rename within one file system is the only move that is whole.
    QByteArray pattern =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
    // mkostemp makes the file itself (O_EXCL, mode 0600): nothing planted under its name is opened.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        failWithErrno(errno);
    temporaryPath_ = pattern;
    // The events are in clear here, while the book keeps them behind a password: a new file is
    // its owner's only; one that is replaced keeps the permissions it has.
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
        const int error = errno;
        ::close(fd);
        failWithErrno(error);
    }
    if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(file_.errorString());
    }
}

ReplacementFile::~ReplacementFile() {
    if (committed_)
        return;
    file_.close();
    if (!temporaryPath_.isEmpty())
        ::unlink(temporaryPath_.constData());
}

int ReplacementFile::checkTarget() const {
    struct stat status {};
    if (::lstat(nativePath_.constData(), &status) != 0) {
        if (errno == ENOENT)
            return -1;
        failWithErrno(errno);
    }
    if (!S_ISREG(status.st_mode))
        fail(QStringLiteral("è %1; si scrive solo su un file normale o con un nome nuovo")
                 .arg(fileKindText(status.st_mode)));
    // A file that its owner made read-only is not replaced behind that.
    if (::access(nativePath_.constData(), W_OK) != 0)
        failWithErrno(errno);
    return int(status.st_mode & 07777);
}

void ReplacementFile::write(const QByteArray& bytes) {
    if (file_.write(bytes) != bytes.size())
        fail(file_.errorString());
    written_ += bytes.size();
    // The disk starts on what is written while the rest is made, so that the sync at the commit
    // finds little left: a large file would otherwise wait for the disk all at once, at the end.
    constexpr qint64 startEvery = qint64(8) << 20;
    if (written_ - started_ >= startEvery && file_.flush()) {
        ::sync_file_range(file_.handle(), started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
}

void ReplacementFile::commit() {
    if (!file_.flush())
        fail(file_.errorString());
    if (::fsync(file_.handle()) != 0)
        failWithErrno(errno);
    file_.close();
    // What was planted at the path while the file was written is refused as it would have been.
    checkTarget();
    if (::rename(temporaryPath_.constData(), nativePath_.constData()) != 0)
        failWithErrno(errno);
    committed_ = true;
}

void ReplacementFile::fail(const QString& reason) const {
    throw Error(ErrorNumber::internal,
                QStringLiteral("Impossibile scrivere il file %1: %2.").arg(QDir::toNativeSeparators(path_), reason));
}

void ReplacementFile::failWithErrno(int error) const {
    fail(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace vant
