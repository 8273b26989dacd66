#include "store/staged_file.h"

#include "core/error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vant {

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

Error existsAlready(const QString& path) {
    return Error(ErrorNumber::fileExists, QStringLiteral("Il file %1 esiste già.").arg(path));
}

[[noreturn]] void failOn(const QString& what, const QString& path, int error) {
    throw Error(error, QStringLiteral("%1 %2: %3.").arg(what, path, systemText(error)));
}

// 0, or why the file could not be synced.
int syncPath(const QByteArray& path, int flags) {
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Gives the file at from the name to, unless something has that name already. A rename that
// refuses to replace is one step; a file system without it gets a second link instead, after
// which the temporary name is removed.
int placeWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

const QString temporaryPrefix = QStringLiteral(".vant-");
const QString journalSuffix = QStringLiteral("-journal");
// Long enough that a file just made and not yet locked by its writer is never taken for a leftover.
constexpr qint64 leftoverAgeSeconds = 60;

bool isOldOwnFile(int fd) {
    struct stat seen {};
    return ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_uid == ::geteuid() &&
           seen.st_mtime < QDateTime::currentSecsSinceEpoch() - leftoverAgeSeconds;
}

// Removes the temporary files, and their journals, that killed writers left in a folder. A
// writer holds a lock on its file while it lives; the system drops it when the writer dies.
void removeLeftovers(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({temporaryPrefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isOldOwnFile(fd)) {
            ::unlink(QFile::encodeName(dir.filePath(name + journalSuffix)).constData());
            ::unlink(path.constData());
        }
        ::close(fd);
    }
}

} // namespace

StagedFile::StagedFile(const QString& target)
    : target_(target) {
    struct stat seen {};
    if (::lstat(QFile::encodeName(target).constData(), &seen) == 0)
        throw existsAlready(target);
    // A short name of its own, whatever the target's: a name near the file system's limit would
    // not take a suffix, and neither would the engine's journal beside it.
    const QString folder = QFileInfo(target).absolutePath();
    removeLeftovers(folder);
    QByteArray name = QFile::encodeName(folder + u'/' + temporaryPrefix + QStringLiteral("XXXXXX"));
    fd_ = ::mkostemp(name.data(), O_CLOEXEC); // 0600, and never a file that was there
    if (fd_ < 0)
        failOn(QStringLiteral("Impossibile creare il file"), target, errno);
    // Held while this writer lives: a leftover is a file that nobody holds.
    ::flock(fd_, LOCK_EX);
    temporaryPath_ = QFile::decodeName(name);
}

StagedFile::~StagedFile() {
    if (!placed_) {
        // The engine's journal as well, should a failed write have left one.
        QFile::remove(temporaryPath_ + journalSuffix);
        QFile::remove(temporaryPath_);
    }
    ::close(fd_);
}

void StagedFile::place() {
    const QByteArray temporary = QFile::encodeName(temporaryPath_);
    const QByteArray target = QFile::encodeName(target_);
    if (::fsync(fd_) != 0)
        failOn(QStringLiteral("Impossibile scrivere sul disco il file"), target_, errno);
    if (const int error = placeWithoutReplacing(temporary, target); error != 0) {
        if (error == EEXIST)
            throw existsAlready(target_);
        failOn(QStringLiteral("Impossibile creare il file"), target_, error);
    }
    placed_ = true;
    const QString folder = QFileInfo(target_).absolutePath();
    if (const int error = syncPath(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY); error != 0)
        throw Error(error,
                    QStringLiteral("Il file %1 è stato scritto, ma il disco non ha confermato la scrittura della "
                                   "cartella %2: %3.")
                        .arg(target_, QDir::toNativeSeparators(folder), systemText(error)),
                    Error::Kind::Unconfirmed);
}

} // namespace vant
