#pragma once

#include <QString>

namespace vant {

// Makes a new, empty file that only its owner may read and write, for a book or its copy. Refuses
// (Error fileExists) a path where anything is already, even one that appears meanwhile.
void createOwnerOnlyFile(const QString& path);

} // namespace vant
