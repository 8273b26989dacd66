#pragma once

#include "store/open_options.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vant {

// What a check of a book found.
struct BookCheck {
    // What is wrong, one line each; empty when all is well.
    QStringList faults;
    // What could be better without being wrong, one line each: an index that only makes a list
    // faster and is missing.
    QStringList notes;
    qint64 schemaVersion = 0;
    qint64 eventCount = 0;
    std::optional<QDate> firstDue;
    std::optional<QDate> lastDue;

    bool isSound() const { return faults.isEmpty(); }
};

// Opens the book read-only and checks the engine's integrity, the table dati, its columns and
// indexes and the schema version, then counts the events and names those with a value that Vant
// never stores (a negative interval, a date outside the years 1 to 9999 that the exports cannot
// write). Tables of other tools are allowed. A full-text index that is being built or no longer
// matches the texts is noted: the program builds it again at its start, or rebuildSearchIndex.

// Throws Error when the book cannot be opened with password.
BookCheck checkBook(const QString& path, const QString& password);

// Adds the indexes that only make lists faster (BookSchema::optionalIndexes) where the book lacks
// them, in one transaction, under the book's lock: the program must not have the book open.
// Returns the names of those added. Throws Error when the lock is held elsewhere or the book does
// not open with password.
QStringList addMissingIndexes(const QString& path, const QString& password,
                              std::chrono::milliseconds lockWait = OpenOptions::defaultLockWait);

// Builds the full-text index of the texts (SearchIndex) again, whole, in one transaction, under the
// book's lock: the program must not have the book open. Throws Error when the lock is held
// elsewhere or the book does not open with password.
void rebuildSearchIndex(const QString& path, const QString& password,
                        std::chrono::milliseconds lockWait = OpenOptions::defaultLockWait);

// Throws Error when password does not open the book.
void verifyBookPassword(const QString& path, const QString& password);

// Encrypts the book again under a new password, then checks that the whole file reads with it.
// Throws Error when current does not open it or the change fails; the book then still opens
// with current.
void changeBookPassword(const QString& path, const QString& current, const QString& replacement,
                        std::chrono::milliseconds lockWait = OpenOptions::defaultLockWait);

// Writes a consistent copy of the book, as its last committed change left it, to a new file at
// destination that only its owner may read and that opens with the same password. Other
// programs may be using the book meanwhile. Refuses (Error) to touch a file that is already
// there; a copy that fails is removed.
void backupBook(const QString& path, const QString& password, const QString& destination,
                std::chrono::milliseconds lockWait = OpenOptions::defaultLockWait);

} // namespace vant
