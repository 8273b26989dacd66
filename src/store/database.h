#pragma once

#include "store/open_options.h"

#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;
// As the engine's header declares it.
typedef struct Mem sqlite3_value;

namespace vant {

// What an engine failure of a statement means for the user and what to do, in Italian, without
// the engine's own words: the description that a failed change carries.
QString explainEngineFailure(int code);

class Statement;

// A column's value as the engine holds it, its type kept (a whole number, a fraction, a text or
// bytes), past the row it came from: where a page read forward starts again.
class StoredValue {
public:
    StoredValue() = default;
    ~StoredValue();
    StoredValue(StoredValue&& other) noexcept;
    StoredValue& operator=(StoredValue&& other) noexcept;
    StoredValue(const StoredValue&) = delete;
    StoredValue& operator=(const StoredValue&) = delete;

    bool isNull() const { return value_ == nullptr; }

private:
    friend class Statement;
    explicit StoredValue(sqlite3_value* value)
        : value_(value) {}
    sqlite3_value* value_ = nullptr;
};

// One connection to a database file over SQLCipher. Every failure throws Error with the engine's
// extended result code, an Italian description followed by the engine's own text, and whether it
// leaves the book as it was and may pass (Error::mayPass). The description never holds the
// password. A change is on disk when the call that made it returns; one that the disk did not
// confirm after its commit throws an Error of kind Unconfirmed.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens a file that exists (never creates one) and checks the password by reading it.
    void open(const QString& path, const QString& password, const OpenOptions& options = {});
    // Opens a new, empty file that the caller has made.
    void create(const QString& path, const QString& password);
    // Refuses (Error) a book's path whose journal, named after it, would not fit the file system:
    // such a book could be read but never changed.
    static void requireRoomForJournal(const QString& path);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // Whether the connection cannot write: opened ReadOnly, or a file that the engine could only
    // open for reading.
    bool isReadOnly() const;

    // Prepares one statement; values are bound to its named parameters (":day") afterwards, never
    // spliced into it.
    Statement prepare(const char* sql) const;
    // Runs a statement that takes no values and gives no rows.
    void execute(const char* sql) const;
    qint64 lastInsertId() const;
    // The rows that the last change statement wrote.
    int changes() const;
    // The engine's own connection, for the jobs of this layer that need its C API (a new key, the
    // online backup). Throws Error when the connection is closed.
    sqlite3* handle() const;

private:
    void openWithFlags(const QString& path, const QString& password, int flags, std::chrono::milliseconds lockWait,
                       const QString& vfs);
    // openWithFlags, then a read that checks the key.
    void openToRead(const QString& path, const QString& password, int flags, const OpenOptions& options);

    sqlite3* db_ = nullptr;
};

// A prepared statement: bind values to its parameters by name (":day"), step through its rows,
// read a row's columns by position (from 0). A name that the statement does not have fails.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const char* name, qint64 value);
    Statement& bind(const char* name, const QString& text);
    // Bytes as they are (a blob), for values that need not be text.
    Statement& bindBytes(const char* name, QByteArrayView bytes);
    Statement& bindReal(const char* name, double value);
    Statement& bindNull(const char* name);
    // A value as a column held it.
    Statement& bind(const char* name, const StoredValue& value);

    // Moves to the next row; false when there is none left.
    bool step();
    // Runs a change to its end.
    void run();
    // Makes the statement ready to run again, keeping the values bound.
    void reset();

    // The engine's storage class of a column's value on this row.
    enum class Stored { Null, Integer, Real, Text, Blob };
    Stored storedAs(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;
    // The same as the engine holds it, in UTF-8, until the next step.
    QByteArrayView utf8(int column) const;
    // The column's value with its type, kept past the row.
    StoredValue value(int column) const;

private:
    [[noreturn]] void fail(int code) const;
    int position(const char* name) const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Changes between its start and commit land together or not at all: one that goes out of scope
// without commit is rolled back.
class Transaction {
public:
    explicit Transaction(const Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    const Database& database_;
    bool done_ = false;
};

} // namespace vant
