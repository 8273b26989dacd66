#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vant::test {

// The largest file that this process may write while it lives, as on a disk with that much room.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// File modes do not hold for root: a test process started as root becomes nobody / nogroup for
// good, before it makes any file. Returns whether file modes now apply.
inline bool letFileModesApply() {
    if (::geteuid() != 0)
        return true;
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    return dropped && ::geteuid() != 0;
}

// Makes a process that a test starts as root run as nobody / nogroup, for whom file modes hold.
inline void runAsNobodyWhenRoot(QProcess& process) {
    if (::geteuid() == 0)
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
}

// A copy of a program in a folder of its own that every user may enter, for a test that runs it
// as nobody: the build folder, or one above it, may be closed to other users.
class ProgramForAnyUser {
public:
    explicit ProgramForAnyUser(const QString& program)
        : path_(folder_.filePath(QFileInfo(program).fileName())) {
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
        if (!QFile::setPermissions(folder_.path(), open) || !QFile::copy(program, path_) ||
            !QFile::setPermissions(path_, open))
            path_.clear();
    }
    // Empty when the copy could not be made.
    QString path() const { return path_; }

private:
    QTemporaryDir folder_;
    QString path_;
};

} // namespace vant::test
