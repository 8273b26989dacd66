#include "support/test_book.h"

#include "store/book_file.h"
#include "store/database.h"
#include "store/event_store.h"

#include <QFile>

namespace vant::test {

namespace {
// Computed apart from the code under test.
const QDate dayZero(1899, 12, 30);
} // namespace

TestBook::TestBook()
    : folder_(dir_.path())
    , path_(bookPathIn(dir_.path())) {
    EventStore::create(path_, password);
}

TestBook::~TestBook() = default;

Database& TestBook::database() const {
    if (!database_) {
        database_ = std::make_unique<Database>();
        database_->open(path_, password);
    }
    return *database_;
}

qint64 TestBook::add(QDate scadenza, qint64 rip, const QString& info) {
    return addDay(dayZero.daysTo(scadenza), rip, info);
}

qint64 TestBook::addDay(qint64 scadenza, qint64 rip, const QString& info) {
    Statement insert = database().prepare("INSERT INTO dati (scadenza, rip, info) VALUES (:scadenza, :rip, :info)");
    insert.bind(":scadenza", scadenza).bind(":rip", rip).bind(":info", info).run();
    return database().lastInsertId();
}

std::vector<StoredEvent> TestBook::events() const {
    Statement rows = database().prepare("SELECT ID, scadenza, rip, info, davi FROM dati ORDER BY ID");
    std::vector<StoredEvent> result;
    while (rows.step()) {
        StoredEvent event;
        event.id = rows.integer(0);
        event.scadenza = dayZero.addDays(rows.integer(1));
        event.rip = rows.integer(2);
        event.info = rows.text(3);
        if (!rows.isNull(4))
            event.davi = dayZero.addDays(rows.integer(4));
        result.push_back(event);
    }
    return result;
}

std::optional<StoredEvent> TestBook::event(qint64 id) const {
    for (const StoredEvent& e : events())
        if (e.id == id)
            return e;
    return std::nullopt;
}

QByteArray TestBook::bytes() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace vant::test
