#pragma once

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

} // namespace vant::test
