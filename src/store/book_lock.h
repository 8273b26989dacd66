#pragma once

#include "core/error.h"

#include <QLockFile>
#include <QString>
#include <optional>

namespace vant {

// Keeps a book to one program at a time: a lock file beside it, "<book>.lock", held for as long
// as the program works on the book. A lock left behind by a program on this computer that ended
// without releasing it (killed, or a power cut) is taken over, even when its process ID has since
// gone to another process, and so is an empty one that its maker left when it was killed before it
// could write in it.
class BookLock {
public:
    enum class Outcome {
        Locked,        // this object holds the book
        HeldElsewhere, // another program, or another BookLock, holds it; see holder()
        CannotLock,    // the lock file cannot be made, as in a folder that cannot be written
    };

    // Who holds a lock, as its lock file says.
    struct Holder {
        qint64 processId = 0;
        QString hostName;
        QString application;
    };

    explicit BookLock(const QString& bookPath);
    ~BookLock() = default; // releases the lock
    BookLock(const BookLock&) = delete;
    BookLock& operator=(const BookLock&) = delete;

    // Takes the lock at once, or says why not. It waits only for an empty lock file that no
    // program holds, until it is old enough not to be one that its maker is still writing: at most
    // a second.
    Outcome tryLock();
    void unlock();

    // The program that holds the lock; nothing when its lock file cannot be read.
    std::optional<Holder> holder() const;
    // Why the last tryLock did not lock, in words for the user: ErrorNumber::bookInUse, with the
    // holder when known. It may pass: nothing was done to the book.
    Error refusal() const;

private:
    // Whether the lock file's maker is gone: no process holds the file's own lock, which a maker
    // takes before it writes in it and keeps; for an empty file, for as long as one could take to
    // write it.
    bool isLeftBehind() const;

    QString bookPath_;
    QString lockPath_;
    QLockFile file_;
    Outcome last_ = Outcome::Locked;
};

} // namespace vant
