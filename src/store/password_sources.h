#pragma once

#include <QString>
#include <optional>

namespace vant {

class SecretStore;

// VANT_DB_PASSWORD when it is set and not empty. Never log, print or show it.
std::optional<QString> environmentPassword();
// The program's former built-in password, so that books made with it keep opening.
QString defaultBookPassword();

// The key of a book's entry in the secret store: its full path, links resolved where the file
// exists, so that each file has its own entry however it is reached.
QString secretKey(const QString& bookPath);

// The password of the book at bookPath, from the first source that has one: VANT_DB_PASSWORD
// when it is set and not empty, the secret store's entry for the book, the default password. A
// store that cannot be reached is passed over. Never log, print or show it.
QString bookPassword(const QString& bookPath, SecretStore& secrets);

} // namespace vant
