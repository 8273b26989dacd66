#pragma once

#include "store/secret_store.h"

#include <QStringList>
#include <map>

namespace vant::test {

// Keeps passwords in memory, records the keys asked for, and can play a store that cannot be
// reached or does not answer in time, as a locked keyring.
class FakeSecretStore final : public SecretStore {
public:
    SecretLookup read(const QString& key) override {
        readKeys << key;
        if (!reachable)
            return {};
        const auto entry = entries.find(key);
        return {true, entry == entries.end() ? std::nullopt : std::optional<QString>(entry->second)};
    }
    bool write(const QString& key, const QString& password) override {
        if (!reachable)
            return false;
        entries[key] = password;
        return true;
    }
    bool remove(const QString& key) override {
        if (!reachable)
            return false;
        entries.erase(key);
        return true;
    }

    bool reachable = true;
    std::map<QString, QString> entries;
    QStringList readKeys;
};

} // namespace vant::test
