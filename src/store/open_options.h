#pragma once

#include <QString>
#include <chrono>

namespace vant {

// How a connection opens a book that exists.
struct OpenOptions {
    enum class Access { ReadWrite, ReadOnly };
    static constexpr std::chrono::milliseconds defaultLockWait{5000};

    // ReadWrite when both the file at path and its folder can be written by this program, which
    // each change needs (the engine makes its journal in the folder); ReadOnly otherwise.
    static Access accessFor(const QString& path);

    // A lock held by another program is waited for up to this long, at the opening and at each
    // statement after it.
    std::chrono::milliseconds lockWait = defaultLockWait;
    // A read-only connection never writes to the file. Only a journal that a crash left beside it
    // is rolled back first, by a connection of its own, when the file and its folder can be
    // written; otherwise the opening fails and says so.
    Access access = Access::ReadWrite;
    // The engine's file layer by its registered name; empty for the default one. Tests put one of
    // their own under the book to see or fail what reaches the disk.
    QString vfs{};
};

} // namespace vant
