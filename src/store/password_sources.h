#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace vant {

class BookPasswordNotes;
class SecretStore;

// VANT_DB_PASSWORD when it is set and not empty. Never log, print or show it.
std::optional<QString> environmentPassword();
// The program's former built-in password, so that books made with it keep opening.
QString defaultBookPassword();

// The key of a book's entry in the secret store: its full path, links resolved where the file
// exists, so that each file has its own entry however it is reached.
QString secretKey(const QString& bookPath);
// The key of the password that a change of password is putting in place, kept until the book
// is known to open with it.
QString pendingSecretKey(const QString& bookPath);

// Whether a password opens the book: true when it does, false when the book refuses it; any other
// failure (a missing file, a lock) is thrown.
using PasswordTrial = std::function<bool(const QString& password)>;

// Where a book's password comes from, tried in turn until one opens the book: VANT_DB_PASSWORD when
// it is set and not empty; for a book noted as having a password of its own, the secret store's
// entry, then the password of a change that was interrupted (which then becomes the entry); the
// default password; and last the store's entry of a book that no note names, as older versions
// kept it. The store is asked at most once per book. Never log, print or show a password.
class PasswordSources {
public:
    PasswordSources(SecretStore& secrets, BookPasswordNotes& notes);

    // The first password that opens the book, or none.
    std::optional<QString> find(const QString& bookPath, const PasswordTrial& opens);
    // Whether the store answered the last time it was asked; true before it is asked.
    bool storeReachable() const { return storeReachable_; }

    // Before a change of password: notes that the book has its own and keeps the new one as
    // pending. False when the store could not keep it (the change may still go on).
    bool prepareChange(const QString& bookPath, const QString& replacement);
    // The book opens with password: it becomes the store's entry and the note names the book.
    // False when the store could not keep it.
    bool keep(const QString& bookPath, const QString& password);

    SecretStore& secrets() { return secrets_; }
    BookPasswordNotes& notes() { return notes_; }

private:
    std::optional<QString> stored(const QString& key);

    SecretStore& secrets_;
    BookPasswordNotes& notes_;
    bool storeReachable_ = true;
};

} // namespace vant
