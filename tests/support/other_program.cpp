#include "support/other_program.h"

#include "support/test_book.h"

namespace vant::test {

OtherProgram::OtherProgram(const TestBook& book) {
    database_.open(book.path(), TestBook::password);
}

void OtherProgram::execute(const char* sql) {
    database_.execute(sql);
}

void OtherProgram::run(const char* sql, qint64 id) {
    database_.prepare(sql).bind(":id", id).run();
}

qint64 OtherProgram::insertDue(const std::function<void(Statement&)>& bindDue, qint64 rip, const QString& info) {
    Statement insert = database_.prepare("INSERT INTO dati (scadenza, rip, info) VALUES (:scadenza, :rip, :info)");
    bindDue(insert);
    insert.bind(":rip", rip).bind(":info", info).run();
    return database_.lastInsertId();
}

QString OtherProgram::typeOfDue(qint64 id) {
    Statement type = database_.prepare("SELECT typeof(scadenza) FROM dati WHERE ID = :id");
    type.bind(":id", id);
    return type.step() ? type.text(0) : QString();
}

QString OtherProgram::integrity() {
    Statement check = database_.prepare("PRAGMA integrity_check");
    return check.step() ? check.text(0) : QString();
}

} // namespace vant::test
