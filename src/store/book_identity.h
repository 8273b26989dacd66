#pragma once

#include <QString>
#include <optional>

namespace vant {

class Database;

// The book's own random identifier, kept in a small table beside dati: what is derived from it,
// such as the UIDs of exported calendar events, stays the same from one export to the next. The
// table is made only when the identifier is first needed, so a book without it is still a book.
class BookIdentity {
public:
    explicit BookIdentity(const Database& database)
        : database_(database) {}

    // The identifier stored in the book, if it has one. Never writes.
    std::optional<QString> stored() const;
    // The stored identifier, or a new random one stored now in one transaction. Throws Error when
    // the book has none and cannot be written: at once, in words of its own, on a read-only
    // connection.
    QString identifier();

private:
    QString storeNew();

    const Database& database_;
};

} // namespace vant
