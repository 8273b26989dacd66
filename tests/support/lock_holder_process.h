#pragma once

#include <QString>
#include <sys/types.h>

namespace vant::test {

// Another copy of the program on a book: a child process that takes the book's lock and holds it
// until it is released, when it lets go and ends as a program would, or killed, when it leaves its
// lock file behind as a crash would. Released, if still running, when the object goes.
class LockHolderProcess {
public:
    // Returns once the child has tried to take the lock.
    explicit LockHolderProcess(const QString& bookPath);
    ~LockHolderProcess();
    LockHolderProcess(const LockHolderProcess&) = delete;
    LockHolderProcess& operator=(const LockHolderProcess&) = delete;

    // Whether the child got the lock.
    bool locked() const { return locked_; }
    pid_t pid() const { return pid_; }
    // The child releases the lock and ends; returns when it has.
    void release();
    // The child ends at once, as on a crash. Returns its wait status once it has ended; its
    // process ID is then no longer running.
    int kill();

private:
    int wait();

    pid_t pid_ = -1;
    bool locked_ = false;
    int release_ = -1;
};

} // namespace vant::test
