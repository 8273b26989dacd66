#include "store/book_lock.h"

#include <QSysInfo>

namespace vant {

BookLock::BookLock(const QString& bookPath)
    : bookPath_(bookPath)
    , lockPath_(bookPath + QStringLiteral(".lock"))
    , file_(lockPath_) {
    // A window keeps its book for days, and nothing in a lock file shows that its holder is still
    // alive: a lock is never stale for its age. A holder that is no longer running on this
    // computer is still found by its process ID.
    file_.setStaleLockTime(0);
}

BookLock::Outcome BookLock::tryLock() {
    if (file_.isLocked())
        return last_ = Outcome::Locked;
    if (file_.tryLock(0))
        return last_ = Outcome::Locked;
    return last_ = file_.error() == QLockFile::LockFailedError ? Outcome::HeldElsewhere : Outcome::CannotLock;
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
    QString who = QStringLiteral("un altro programma");
    if (known) {
        const QString application = known->application.isEmpty() ? QStringLiteral("?") : known->application;
        who = QStringLiteral("un altro programma (%1, processo %2, sul computer %3)")
                  .arg(application)
                  .arg(known->processId)
                  .arg(known->hostName);
    }
    QString description = QStringLiteral("Il database %1 è già aperto in %2: lo si può usare in un solo programma "
                                         "alla volta. Chiudere l'altro programma e riprovare.")
                              .arg(bookPath_, who);
    // A holder on another computer, as on a shared folder, cannot be seen to have ended.
    if (known && !known->hostName.isEmpty() && known->hostName != QSysInfo::machineHostName())
        description += QStringLiteral(" Se quel programma non è più aperto, eliminare il file %1.").arg(lockPath_);
    return Error(ErrorNumber::bookInUse, description, Error::Kind::Passing);
}

} // namespace vant
