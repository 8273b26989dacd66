#pragma once

#include "store/recordset.h"

#include <QString>
#include <QVariantList>
#include <chrono>

struct sqlite3;

namespace vant {

// The one connection to the database file, over SQLCipher. Statements are written in the
// program's dialect (date literals between "#"); values that come from the user are bound as
// parameters ("?"), never spliced into the text. Every failure throws DbError.
class Connection {
public:
    static constexpr std::chrono::milliseconds defaultLockWait{5000};

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file (never creates one) and checks the password by reading it.
    // A lock held by another program is waited for up to lockWait.
    void open(const QString& path, const QString& password, std::chrono::milliseconds lockWait = defaultLockWait);
    // Creates a new database file; the caller has made sure no file is there.
    void create(const QString& path, const QString& password);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs one statement. A query gives all its rows; a change gives an empty result.
    Recordset execute(const QString& statement, const QVariantList& parameters = {});

    // Changes between begin and commit land together or not at all.
    void begin();
    void commit();
    void rollback();

private:
    void openWithFlags(const QString& path, const QString& password, int flags, std::chrono::milliseconds lockWait);
    [[noreturn]] void fail(int code) const;

    sqlite3* db_ = nullptr;
};

// Rolls back, when it goes out of scope, a transaction that was not committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool done_ = false;
};

} // namespace vant
