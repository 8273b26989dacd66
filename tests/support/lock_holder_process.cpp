#include "support/lock_holder_process.h"

#include "store/book_lock.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vant::test {

LockHolderProcess::LockHolderProcess(const QString& bookPath) {
    int report[2];
    int release[2];
    if (::pipe(report) != 0)
        return;
    if (::pipe(release) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(report[0]);
        ::close(release[1]);
        {
            BookLock lock(bookPath);
            const char byte = lock.tryLock() == BookLock::Outcome::Locked ? 'L' : 'R';
            [[maybe_unused]] const auto written = ::write(report[1], &byte, 1);
            // Until the parent closes its end, or ends itself.
            char ignored;
            while (::read(release[0], &ignored, 1) > 0) {
            }
        }
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    locked_ = pid_ > 0 && ::read(report[0], &byte, 1) == 1 && byte == 'L';
    ::close(report[0]);
}

LockHolderProcess::~LockHolderProcess() {
    release();
}

void LockHolderProcess::release() {
    if (release_ >= 0)
        ::close(release_);
    release_ = -1;
    wait();
}

int LockHolderProcess::kill() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    return wait();
}

int LockHolderProcess::wait() {
    int status = 0;
    if (pid_ > 0)
        ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

} // namespace vant::test
