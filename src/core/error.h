#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace vant {

// Numbers of the failures that the program detects itself. The database engine's failures keep
// the engine's own result codes.
namespace ErrorNumber {
inline constexpr int outOfMemory = 7;
inline constexpr int internal = 51;       // a failure of the program itself
inline constexpr int fileNotFound = 53;   // a file named to the program is not there
inline constexpr int printer = 482;       // the printer could not start, turn a page or finish
inline constexpr int fileExists = 3204;   // the database file to create is already there
inline constexpr int bookInUse = 3045;    // another program holds the book's lock
inline constexpr int invalidValue = 3421; // a value that cannot be stored in its column
// Reading a legacy Access file: Jet's own numbers.
inline constexpr int damagedFile = 3049;   // cut short or unreadable
inline constexpr int missingTable = 3078;  // no table dati
inline constexpr int missingColumn = 3265; // a column of dati is not there
inline constexpr int notJetFile = 3343;    // no Jet 3 or Jet 4 database
} // namespace ErrorNumber

// The one failure type of the program: a database, control or printer error with a number and a
// description. It never carries the password or any other secret.
class Error : public std::runtime_error {
public:
    // What a failure leaves behind it.
    enum class Kind {
        // The program cannot go on: the book is damaged, gone or no book, or the program failed.
        Fatal,
        // The book is as it was before the action that failed, and trying again may succeed: it
        // was locked, busy, full, read-only, or the disk did not answer.
        Passing,
        // The change is in the book, but the disk did not confirm that it is there for good: a
        // power cut may still undo it. Trying again would make it twice.
        Unconfirmed,
    };

    Error(int number, const QString& description, Kind kind = Kind::Fatal)
        : std::runtime_error(description.toStdString())
        , number_(number)
        , description_(description)
        , kind_(kind) {}

    int number() const { return number_; }
    const QString& description() const { return description_; }
    Kind kind() const { return kind_; }
    // Whether the program may keep its window and go on.
    bool mayPass() const { return kind_ != Kind::Fatal; }

    // Any failure as an Error: itself, out of memory, or an internal failure with its text.
    static Error from(const std::exception& failure);

private:
    int number_;
    QString description_;
    Kind kind_;
};

} // namespace vant
