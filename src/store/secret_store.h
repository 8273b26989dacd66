#pragma once

#include <QString>
#include <optional>

namespace vant {

// What a secret store found under a key: whether the store could be asked at all, and the
// password when it holds one.
struct SecretLookup {
    bool reachable = false;
    std::optional<QString> password;
};

// A place outside the book that keeps passwords by key, such as the desktop's keyring. Tests
// replace it with one of their own.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual SecretLookup read(const QString& key) = 0;
    // Keeps password under key, replacing what was there. False when no store could be reached.
    virtual bool write(const QString& key, const QString& password) = 0;
    // Takes the entry away; false when no store could be reached.
    virtual bool remove(const QString& key) = 0;
};

} // namespace vant
