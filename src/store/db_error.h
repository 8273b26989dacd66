#pragma once

#include <QString>
#include <stdexcept>

namespace vant {

// The one failure type of the program: a database, control or printer error with a number and a
// description. It never carries the password or any connection secret.
class DbError : public std::runtime_error {
public:
    DbError(int number, const QString& description)
        : std::runtime_error(description.toStdString())
        , number_(number)
        , description_(description) {}

    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

// Numbers of the failures that the program detects itself, beside the engine's own codes.
namespace error_number {
inline constexpr int syntax = 3075;       // a malformed date literal in a statement
inline constexpr int invalidValue = 3421; // a value that cannot be stored in its column
inline constexpr int fileExists = 3204;   // the database file to create is already there
inline constexpr int printer = 482;       // the printer could not start, turn a page or finish
inline constexpr int outOfMemory = 7;
inline constexpr int internal = 51; // a failure of the program itself
} // namespace error_number

} // namespace vant
