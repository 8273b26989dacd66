#pragma once

#include "store/database.h"

#include <QString>
#include <functional>

namespace vant::test {

class TestBook;

// Another program's connection to a book, as it makes its own changes behind the store's back:
// values of any type, bound as they are.
class OtherProgram {
public:
    explicit OtherProgram(const TestBook& book);

    void execute(const char* sql);
    // Runs a statement on the event whose ID it takes as :id.
    void run(const char* sql, qint64 id);
    // A new event whose due date bindDue binds to :scadenza; returns its ID.
    qint64 insertDue(const std::function<void(Statement&)>& bindDue, qint64 rip, const QString& info);
    // The engine's type of the event's stored due date: "integer", "real", "text".
    QString typeOfDue(qint64 id);
    // What the engine's integrity check says of the whole file: "ok" when nothing is wrong.
    QString integrity();

private:
    Database database_;
};

} // namespace vant::test
