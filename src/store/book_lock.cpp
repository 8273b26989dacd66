#include "store/book_lock.h"

#include "store/book_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vant {

namespace {

// The lock file tells other programs which one holds the book: none may write it. Qt makes it
// under the process's file creation mask, which is narrowed while it does.
class NarrowedCreationMask {
public:
    NarrowedCreationMask()
        : saved_(::umask(022)) {
        ::umask(saved_ | 022);
    }
    ~NarrowedCreationMask() { ::umask(saved_); }
    NarrowedCreationMask(const NarrowedCreationMask&) = delete;
    NarrowedCreationMask& operator=(const NarrowedCreationMask&) = delete;

private:
    mode_t saved_;
};

} // namespace

BookLock::BookLock(const QString& bookPath)
    : bookPath_(bookPath)
    // Every name of the book meets the same lock: through a link too.
    , lockPath_(canonicalBookPath(bookPath) + QStringLiteral(".lock"))
    , file_(lockPath_) {
    // A window keeps its book for days, and nothing in a lock file shows that its holder is still
    // alive: a lock is never stale for its age. A holder that is no longer running on this
    // computer is still found by its process ID.
    file_.setStaleLockTime(0);
}

BookLock::Outcome BookLock::tryLock() {
    if (file_.isLocked())
        return last_ = Outcome::Locked;
    const NarrowedCreationMask mask;
    if (file_.tryLock(0))
        return last_ = Outcome::Locked;
    if (file_.error() == QLockFile::LockFailedError && isLeftBehind() && file_.removeStaleLockFile() &&
        file_.tryLock(0))
        return last_ = Outcome::Locked;
    return last_ = file_.error() == QLockFile::LockFailedError ? Outcome::HeldElsewhere : Outcome::CannotLock;
}

bool BookLock::isLeftBehind() const {
    // A maker makes the file, takes its lock and writes in it within microseconds.
    constexpr qint64 writingMilliseconds = 1000;
    for (;;) {
        const QFileInfo info(lockPath_);
        if (!info.isFile() || info.isSymLink())
            return false;
        const int fd = ::open(QFile::encodeName(lockPath_).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (held)
            return false;
        if (info.size() != 0) {
            // Written, so its maker took the file's lock before, and holds it no more: gone, even
            // where its process ID now names another process. Only for a maker on this computer,
            // whose locks this one sees.
            const std::optional<Holder> known = holder();
            return known && known->hostName == QSysInfo::machineHostName();
        }
        const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
        // One from the future says nothing of when it was made.
        if (age < 0)
            return false;
        if (age >= writingMilliseconds)
            return true;
        QThread::msleep(50);
    }
}

void BookLock::unlock() {
    file_.unlock();
}

std::optional<BookLock::Holder> BookLock::holder() const {
    Holder holder;
    if (!file_.getLockInfo(&holder.processId, &holder.hostName, &holder.application))
        return std::nullopt;
    return holder;
}

Error BookLock::refusal() const {
    if (last_ == Outcome::CannotLock)
        return Error(ErrorNumber::bookInUse,
                     QStringLiteral("Impossibile creare il file di blocco %1, che riserva il database %2 a un solo "
                                    "programma alla volta: la cartella non si può scrivere o il disco è pieno.")
                         .arg(lockPath_, bookPath_),
                     Error::Kind::Passing);
    const std::optional<Holder> known = holder();
    // Empty, damaged, or no file at all: nothing shows that a program holds the book, nor that
    // none does, so the lock is never taken over by itself.
    if (!known)
        return Error(ErrorNumber::bookInUse,
                     QStringLiteral("Il file di blocco %1, che riserva il database %2 a un solo programma alla volta, "
                                    "non si può leggere: è vuoto, danneggiato o non è un file. Se nessun programma "
                                    "Vant è aperto su questo database, eliminare il file %1 e riprovare.")
                         .arg(lockPath_, bookPath_),
                     Error::Kind::Passing);
    const QString application = known->application.isEmpty() ? QStringLiteral("?") : known->application;
    const QString who = QStringLiteral("un altro programma (%1, processo %2, sul computer %3)")
                            .arg(application)
                            .arg(known->processId)
                            .arg(known->hostName);
    QString description = QStringLiteral("Il database %1 è già aperto in %2: lo si può usare in un solo programma "
                                         "alla volta. Chiudere l'altro programma e riprovare.")
                              .arg(bookPath_, who);
    // A holder on another computer, as on a shared folder, cannot be seen to have ended.
    if (!known->hostName.isEmpty() && known->hostName != QSysInfo::machineHostName())
        description += QStringLiteral(" Se quel programma non è più aperto, eliminare il file %1.").arg(lockPath_);
    return Error(ErrorNumber::bookInUse, description, Error::Kind::Passing);
}

} // namespace vant
