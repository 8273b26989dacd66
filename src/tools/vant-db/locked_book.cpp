#include "tools/vant-db/locked_book.h"

#include "tools/vant-db/book_password.h"
#include "tools/vant-db/tool_context.h"

namespace vant {

LockedBook::LockedBook(const ToolContext& context, const QString& path)
    : lock_(path) {
    requireBook(path);
    if (lock_.tryLock() != BookLock::Outcome::Locked)
        throw lock_.refusal();
    openWithBookPassword(context, path, [&](const QString& password) { store_.open(path, password); });
}

} // namespace vant
