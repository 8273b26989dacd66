#include "store/password_sources.h"

#include "store/book_file.h"
#include "store/book_password_notes.h"
#include "store/secret_store.h"

namespace vant {

std::optional<QString> environmentPassword() {
    // An empty key would mean no encryption at all, so an empty setting counts as none.
    const QByteArray fromEnvironment = qgetenv("VANT_DB_PASSWORD");
    if (fromEnvironment.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(fromEnvironment);
}

QString defaultBookPassword() {
    return QStringLiteral("R816KM52X");
}

QString secretKey(const QString& bookPath) {
    return canonicalBookPath(bookPath);
}

QString pendingSecretKey(const QString& bookPath) {
    return secretKey(bookPath) + QStringLiteral(" (nuova)");
}

PasswordSources::PasswordSources(SecretStore& secrets, BookPasswordNotes& notes)
    : secrets_(secrets)
    , notes_(notes) {}

std::optional<QString> PasswordSources::stored(const QString& key) {
    const SecretLookup lookup = secrets_.read(key);
    storeReachable_ = lookup.reachable;
    // An empty entry would open nothing of ours, as an empty setting would not.
    if (lookup.password && !lookup.password->isEmpty())
        return lookup.password;
    return std::nullopt;
}

std::optional<QString> PasswordSources::find(const QString& bookPath, const PasswordTrial& opens) {
    std::optional<QString> tried;
    const auto tryOnce = [&](const std::optional<QString>& password) {
        if (!password || password == tried)
            return false;
        tried = password;
        return opens(*password);
    };
    if (const auto fromEnvironment = environmentPassword(); tryOnce(fromEnvironment))
        return fromEnvironment;
    const bool own = notes_.hasOwnPassword(bookPath);
    std::optional<QString> entry;
    if (own) {
        entry = stored(secretKey(bookPath));
        if (tryOnce(entry))
            return entry;
        // A change killed after its new key was in place: the pending password opens the book.
        if (storeReachable_) {
            const std::optional<QString> pending = stored(pendingSecretKey(bookPath));
            if (pending && pending != entry && opens(*pending)) {
                keep(bookPath, *pending);
                return pending;
            }
        }
    }
    const QString fallback = defaultBookPassword();
    if (fallback != tried && opens(fallback))
        return fallback;
    if (!own) {
        entry = stored(secretKey(bookPath));
        if (entry && entry != tried && *entry != fallback && opens(*entry)) {
            notes_.noteOwnPassword(bookPath);
            return entry;
        }
    }
    return std::nullopt;
}

bool PasswordSources::prepareChange(const QString& bookPath, const QString& replacement) {
    // The note first: without it no later start would look for the pending password.
    const bool noted = notes_.noteOwnPassword(bookPath);
    return secrets_.write(pendingSecretKey(bookPath), replacement) && noted;
}

bool PasswordSources::keep(const QString& bookPath, const QString& password) {
    const bool noted = notes_.noteOwnPassword(bookPath);
    if (!secrets_.write(secretKey(bookPath), password))
        return false;
    secrets_.remove(pendingSecretKey(bookPath));
    return noted;
}

} // namespace vant
