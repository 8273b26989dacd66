#pragma once

#include "store/book_lock.h"
#include "store/event_store.h"

#include <QString>

namespace vant {

struct ToolContext;

// A book opened for a change of its events, under its lock for as long as the object lives, as
// the program holds it: no other program writes it meanwhile.
class LockedBook {
public:
    // Throws Error: a book that is not there, named; the lock's refusal while another program
    // holds the book; whatever the opening throws.
    LockedBook(const ToolContext& context, const QString& path);
    EventStore& store() { return store_; }

private:
    BookLock lock_; // released after the store is closed
    EventStore store_;
};

} // namespace vant
