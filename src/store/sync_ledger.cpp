#include "store/sync_ledger.h"

#include "core/day_number.h"
#include "store/book_identity.h"
#include "store/calendar_repeats.h"
#include "store/database.h"
#include "store/event_row.h"

#include <algorithm>
#include <limits>
#include <sqlcipher/sqlite3.h>

namespace vant {

namespace {

// Made by the first set-up or import; a book without them has never synced.
const char* const accountTable = "CREATE TABLE IF NOT EXISTS vant_sync_account ("
                                 "id INTEGER PRIMARY KEY CHECK (id = 1), server_url TEXT NOT NULL, "
                                 "calendar_url TEXT NOT NULL, user TEXT NOT NULL, calendar_name TEXT NOT NULL, "
                                 "trusted_certificate TEXT NOT NULL, allow_http INTEGER NOT NULL, sync_token BLOB, "
                                 "last_sync TEXT, last_failure TEXT, failure_reason TEXT, "
                                 "token_generation INTEGER NOT NULL DEFAULT 0, "
                                 "login_scheme TEXT NOT NULL DEFAULT 'basic', "
                                 "without_sync_collection INTEGER NOT NULL DEFAULT 0)";
// The columns that later versions added to the account, for books made before them.
const char* const laterAccountColumns[][2] = {{"login_scheme", "TEXT NOT NULL DEFAULT 'basic'"},
                                              {"without_sync_collection", "INTEGER NOT NULL DEFAULT 0"}};
// event_id is NULL once the book deleted the event and the server still has it; href is empty
// while the server does not have it yet; synced_* are NULL for an event never synced.
// created_generation is the generation of the token after which the book made the resource (0 for
// none): it is made since the kept token while that is above the account's token_generation, so
// that keeping a new token is one row's write.
// pending_* are the values of a write whose answer never came (NULL for none); fingerprint is that
// of the server's resource as last agreed, NULL when not known.
const char* const itemTable =
    "CREATE TABLE IF NOT EXISTS vant_sync_item ("
    "uid TEXT PRIMARY KEY, event_id INTEGER UNIQUE, href TEXT NOT NULL, etag BLOB NOT NULL, "
    "born_on_server INTEGER NOT NULL, rule_in_days INTEGER NOT NULL, synced_due INTEGER, "
    "synced_rip INTEGER, synced_text TEXT, created_generation INTEGER NOT NULL DEFAULT 0, server_copy BLOB, "
    "pending_due INTEGER, pending_rip INTEGER, pending_text TEXT, fingerprint INTEGER)";
// The columns that later versions added to the table, for books made before them.
const char* const laterItemColumns[][2] = {
    {"pending_due", "INTEGER"}, {"pending_rip", "INTEGER"}, {"pending_text", "TEXT"}, {"fingerprint", "INTEGER"}};
const char* const conflictTable =
    "CREATE TABLE IF NOT EXISTS vant_sync_conflict (at TEXT NOT NULL, text TEXT NOT NULL)";
// Events that the book deleted because the server no longer listed them, a row a sync.
const char* const removalTable =
    "CREATE TABLE IF NOT EXISTS vant_sync_removal (at TEXT NOT NULL, count INTEGER NOT NULL)";
// Resources of the server that the book leaves alone, with why.
const char* const asideTable = "CREATE TABLE IF NOT EXISTS vant_sync_aside (href TEXT PRIMARY KEY, "
                               "etag BLOB NOT NULL, uid TEXT NOT NULL, reason TEXT NOT NULL)";
const char* const ownTables[] = {"vant_sync_account", "vant_sync_item", "vant_sync_conflict", "vant_sync_removal",
                                 "vant_sync_aside"};

#define VANT_ITEM_COLUMNS                                                                                              \
    "uid, event_id, href, etag, born_on_server, rule_in_days, synced_due, synced_rip, synced_text, "                   \
    "created_generation > (SELECT token_generation FROM vant_sync_account), pending_due, pending_rip, pending_text, "  \
    "fingerprint"
// The column after VANT_ITEM_COLUMNS.
constexpr int afterItemColumns = 14;
// The generation a state made now is given when it is made since the kept token.
#define VANT_CREATED_GENERATION                                                                                        \
    "CASE WHEN :created THEN (SELECT token_generation FROM vant_sync_account) + 1 ELSE 0 END"

bool hasTable(const Database& database, const char* name) {
    Statement table = database.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name");
    table.bind(":name", QString::fromLatin1(name));
    return table.step();
}

void makeTables(const Database& database) {
    for (const char* table : {accountTable, itemTable, conflictTable, removalTable, asideTable})
        database.execute(table);
}

QByteArrayList columnsOf(const Database& database, const char* table) {
    QByteArrayList columns;
    Statement info = database.prepare((QByteArray("PRAGMA table_info(") + table + ')').constData());
    while (info.step())
        columns << info.text(1).toUtf8();
    return columns;
}

template <std::size_t count> bool lacksAny(const QByteArrayList& columns, const char* const (&later)[count][2]) {
    return std::any_of(std::begin(later), std::end(later),
                       [&](const auto& column) { return !columns.contains(column[0]); });
}

// Brings the tables of a book that an earlier version set up to what this one reads.
void upgradeTables(const Database& database) {
    if (!hasTable(database, "vant_sync_item"))
        return;
    const QByteArrayList itemColumns = columnsOf(database, "vant_sync_item");
    const QByteArrayList accountColumns = columnsOf(database, "vant_sync_account");
    if (!lacksAny(itemColumns, laterItemColumns) && !lacksAny(accountColumns, laterAccountColumns) &&
        hasTable(database, "vant_sync_removal") && hasTable(database, "vant_sync_aside"))
        return;
    Transaction transaction(database);
    for (const auto& [name, type] : laterItemColumns)
        if (!itemColumns.contains(name))
            database.execute((QByteArray("ALTER TABLE vant_sync_item ADD COLUMN ") + name + ' ' + type).constData());
    if (hasTable(database, "vant_sync_account"))
        for (const auto& [name, type] : laterAccountColumns)
            if (!accountColumns.contains(name))
                database.execute(
                    (QByteArray("ALTER TABLE vant_sync_account ADD COLUMN ") + name + ' ' + type).constData());
    database.execute(removalTable);
    database.execute(asideTable);
    transaction.commit();
}

std::optional<SyncedValues> readValues(const Statement& row, int column) {
    if (row.isNull(column))
        return std::nullopt;
    return SyncedValues{fromDayNumber(row.integer(column)), row.integer(column + 1), row.text(column + 2)};
}

SyncItem readItem(const Statement& row) {
    SyncItem item;
    item.uid = row.text(0);
    if (!row.isNull(1))
        item.eventId = row.integer(1);
    item.href = row.text(2);
    item.etag = row.bytes(3);
    item.bornOnServer = row.integer(4) != 0;
    item.ruleInDays = row.integer(5) != 0;
    item.synced = readValues(row, 6);
    item.createdSinceToken = row.integer(9) != 0;
    item.pending = readValues(row, 10);
    if (!row.isNull(13))
        item.fingerprint = quint64(row.integer(13));
    return item;
}

QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime readTime(const Statement& row, int column) {
    if (row.isNull(column))
        return {};
    QDateTime time = QDateTime::fromString(row.text(column), Qt::ISODateWithMs);
    time.setTimeSpec(Qt::UTC);
    return time;
}

void bindValues(Statement& write, const std::optional<SyncedValues>& values, const char* due, const char* rip,
                const char* text) {
    if (values)
        write.bind(due, toDayNumber(values->due)).bind(rip, values->repeatDays).bind(text, values->text);
    else
        write.bindNull(due).bindNull(rip).bindNull(text);
}

// Writes a state whole; the server copy only when one is given.
void writeItem(const Database& database, const SyncItem& item, const QByteArray* serverCopy) {
    const char* const update =
        "UPDATE vant_sync_item SET event_id = :event, href = :href, etag = :etag, born_on_server = :born, "
        "rule_in_days = :rule, synced_due = :due, synced_rip = :rip, synced_text = :text, "
        "created_generation = " VANT_CREATED_GENERATION ", pending_due = :pdue, pending_rip = :prip, "
        "pending_text = :ptext, fingerprint = :fingerprint WHERE uid = :uid";
    const char* const insert =
        "INSERT INTO vant_sync_item (uid, event_id, href, etag, born_on_server, rule_in_days, synced_due, synced_rip, "
        "synced_text, created_generation, server_copy, pending_due, pending_rip, pending_text, fingerprint) VALUES "
        "(:uid, :event, :href, :etag, :born, :rule, :due, :rip, :text, " VANT_CREATED_GENERATION
        ", NULL, :pdue, :prip, :ptext, :fingerprint)";
    for (const char* sql : {update, insert}) {
        Statement write = database.prepare(sql);
        write.bind(":uid", item.uid);
        if (item.eventId)
            write.bind(":event", *item.eventId);
        else
            write.bindNull(":event");
        write.bind(":href", item.href).bindBytes(":etag", item.etag);
        write.bind(":born", item.bornOnServer ? 1 : 0)
            .bind(":rule", item.ruleInDays ? 1 : 0)
            .bind(":created", item.createdSinceToken ? 1 : 0);
        bindValues(write, item.synced, ":due", ":rip", ":text");
        bindValues(write, item.pending, ":pdue", ":prip", ":ptext");
        if (item.fingerprint)
            write.bind(":fingerprint", qint64(*item.fingerprint));
        else
            write.bindNull(":fingerprint");
        write.run();
        if (database.changes() > 0)
            break;
    }
    if (serverCopy) {
        Statement copy = database.prepare("UPDATE vant_sync_item SET server_copy = :copy WHERE uid = :uid");
        copy.bind(":uid", item.uid);
        if (serverCopy->isEmpty())
            copy.bindNull(":copy");
        else
            copy.bindBytes(":copy", *serverCopy);
        copy.run();
    }
}

} // namespace

SyncLedger::SyncLedger()
    : database_(std::make_unique<Database>()) {}

SyncLedger::~SyncLedger() = default;

void SyncLedger::open(const QString& path, const QString& password, const OpenOptions& options) {
    database_->open(path, password, options);
    // The sync reads each row once or twice: a large cache would only hold what is done with.
    database_->execute("PRAGMA cache_size = -2048");
    if (!database_->isReadOnly())
        upgradeTables(*database_);
}

bool SyncLedger::isReadOnly() const {
    return database_->isReadOnly();
}

bool SyncLedger::hasCalendarRepeats() const {
    return !CalendarRepeats(*database_).all().isEmpty();
}

std::optional<SyncAccountRecord> SyncLedger::account() const {
    if (!hasTable(*database_, "vant_sync_account"))
        return std::nullopt;
    // A book that an earlier version set up and that is only read has not been brought up to date.
    const bool upToDate = columnsOf(*database_, "vant_sync_account").contains(laterAccountColumns[0][0]);
    Statement row = database_->prepare(upToDate ? "SELECT server_url, calendar_url, user, calendar_name, "
                                                  "trusted_certificate, allow_http, login_scheme FROM "
                                                  "vant_sync_account WHERE id = 1"
                                                : "SELECT server_url, calendar_url, user, calendar_name, "
                                                  "trusted_certificate, allow_http, 'basic' FROM "
                                                  "vant_sync_account WHERE id = 1");
    if (!row.step())
        return std::nullopt;
    return SyncAccountRecord{row.text(0),         row.text(1), row.text(2), row.text(3), row.text(4).toLatin1(),
                             row.integer(5) != 0, row.text(6)};
}

void SyncLedger::setAccount(const SyncAccountRecord& account) {
    Transaction transaction(*database_);
    makeTables(*database_);
    const std::optional<SyncAccountRecord> before = this->account();
    if (before && before->calendarUrl != account.calendarUrl) {
        // Another calendar: what was known of the old one says nothing about the new.
        for (const char* table : ownTables)
            database_->execute((QByteArray("DELETE FROM ") + table).constData());
    }
    const char* const sql =
        before && before->calendarUrl == account.calendarUrl
            ? "UPDATE vant_sync_account SET server_url = :server, calendar_url = :calendar, user = :user, "
              "calendar_name = :name, trusted_certificate = :certificate, allow_http = :http, "
              "login_scheme = :login, without_sync_collection = 0 WHERE id = 1"
            : "INSERT INTO vant_sync_account (id, server_url, calendar_url, user, calendar_name, trusted_certificate, "
              "allow_http, login_scheme) VALUES (1, :server, :calendar, :user, :name, :certificate, :http, :login)";
    Statement write = database_->prepare(sql);
    write.bind(":server", account.serverUrl)
        .bind(":calendar", account.calendarUrl)
        .bind(":user", account.user)
        .bind(":name", account.calendarName)
        .bind(":certificate", QString::fromLatin1(account.trustedCertificate))
        .bind(":http", account.allowHttp ? 1 : 0)
        .bind(":login", account.loginScheme)
        .run();
    transaction.commit();
}

void SyncLedger::forgetAccount() {
    Transaction transaction(*database_);
    for (const char* table : ownTables)
        if (hasTable(*database_, table))
            database_->execute((QByteArray("DROP TABLE ") + table).constData());
    transaction.commit();
}

SyncProgress SyncLedger::progress() const {
    SyncProgress progress;
    if (!hasTable(*database_, "vant_sync_account"))
        return progress;
    const bool upToDate = columnsOf(*database_, "vant_sync_account").contains("without_sync_collection");
    Statement row = database_->prepare(upToDate ? "SELECT sync_token, last_sync, last_failure, failure_reason, "
                                                  "without_sync_collection FROM vant_sync_account"
                                                : "SELECT sync_token, last_sync, last_failure, failure_reason, 0 "
                                                  "FROM vant_sync_account");
    if (!row.step())
        return progress;
    progress.syncToken = row.bytes(0);
    progress.lastSync = readTime(row, 1);
    progress.lastFailure = readTime(row, 2);
    progress.failureReason = row.text(3);
    progress.withoutSyncCollection = row.integer(4) != 0;
    return progress;
}

void SyncLedger::setWithoutSyncCollection(bool without) {
    Statement write = database_->prepare("UPDATE vant_sync_account SET without_sync_collection = :without");
    write.bind(":without", without ? 1 : 0).run();
}

// What a new token and a sync gone through each write; the two together are one write.
#define VANT_TOKEN_SET "sync_token = :token, token_generation = token_generation + 1"
#define VANT_SUCCESS_SET "last_sync = :at, last_failure = NULL, failure_reason = NULL"

void SyncLedger::setSyncToken(const QByteArray& token) {
    Statement write = database_->prepare("UPDATE vant_sync_account SET " VANT_TOKEN_SET);
    write.bindBytes(":token", token).run();
}

void SyncLedger::recordSuccess(const QDateTime& at) {
    Statement write = database_->prepare("UPDATE vant_sync_account SET " VANT_SUCCESS_SET);
    write.bind(":at", timeText(at)).run();
}

void SyncLedger::recordSuccess(const QDateTime& at, const QByteArray& syncToken) {
    Statement write = database_->prepare("UPDATE vant_sync_account SET " VANT_TOKEN_SET ", " VANT_SUCCESS_SET);
    write.bindBytes(":token", syncToken).bind(":at", timeText(at)).run();
}

void SyncLedger::recordFailure(const QDateTime& at, const QString& reason) {
    Statement write = database_->prepare("UPDATE vant_sync_account SET last_failure = :at, failure_reason = :reason");
    write.bind(":at", timeText(at)).bind(":reason", reason).run();
}

void SyncLedger::recordConflict(const SyncConflict& conflict) {
    Statement write = database_->prepare("INSERT INTO vant_sync_conflict (at, text) VALUES (:at, :text)");
    write.bind(":at", timeText(conflict.at)).bind(":text", conflict.text).run();
}

std::vector<SyncConflict> SyncLedger::conflicts() const {
    std::vector<SyncConflict> conflicts;
    if (!hasTable(*database_, "vant_sync_conflict"))
        return conflicts;
    Statement rows = database_->prepare("SELECT at, text FROM vant_sync_conflict ORDER BY rowid");
    while (rows.step())
        conflicts.push_back({readTime(rows, 0), rows.text(1)});
    return conflicts;
}

int SyncLedger::removalsSince(const QDateTime& since) const {
    if (!hasTable(*database_, "vant_sync_removal"))
        return 0;
    Statement sum = database_->prepare("SELECT total(count) FROM vant_sync_removal WHERE at >= :since");
    sum.bind(":since", timeText(since));
    return sum.step() ? int(sum.integer(0)) : 0;
}

void SyncLedger::recordRemovals(const QDateTime& at, int count, const QDateTime& forgetBefore) {
    Transaction transaction(*database_);
    Statement old = database_->prepare("DELETE FROM vant_sync_removal WHERE at < :before");
    old.bind(":before", timeText(forgetBefore)).run();
    Statement write = database_->prepare("INSERT INTO vant_sync_removal (at, count) VALUES (:at, :count)");
    write.bind(":at", timeText(at)).bind(":count", count).run();
    transaction.commit();
}

void SyncLedger::forgetRemovals() {
    database_->execute("DELETE FROM vant_sync_removal");
}

std::vector<AsideResource> SyncLedger::asideResources() const {
    std::vector<AsideResource> resources;
    if (!hasTable(*database_, "vant_sync_aside"))
        return resources;
    Statement rows = database_->prepare("SELECT href, etag, uid, reason FROM vant_sync_aside ORDER BY href");
    while (rows.step())
        resources.push_back({rows.text(0), rows.bytes(1), rows.text(2), rows.text(3)});
    return resources;
}

void SyncLedger::setAside(const AsideResource& resource) {
    Statement write = database_->prepare(
        "INSERT OR REPLACE INTO vant_sync_aside (href, etag, uid, reason) VALUES (:href, :etag, :uid, :reason)");
    write.bind(":href", resource.href)
        .bindBytes(":etag", resource.etag)
        .bind(":uid", resource.uid)
        .bind(":reason", resource.reason)
        .run();
}

void SyncLedger::removeAside(const QString& href) {
    Statement forget = database_->prepare("DELETE FROM vant_sync_aside WHERE href = :href");
    forget.bind(":href", href).run();
}

SyncLedger::WriteMark SyncLedger::writeMark() const {
    Statement version = database_->prepare("PRAGMA data_version");
    const qint64 otherCommits = version.step() ? version.integer(0) : 0;
    return {sqlite3_total_changes(database_->handle()), otherCommits};
}

QString SyncLedger::bookIdentifier() {
    return BookIdentity(*database_).identifier();
}

std::vector<SyncItem> SyncLedger::items() const {
    std::vector<SyncItem> items;
    forEachItem([&](const SyncItem& item) { items.push_back(item); });
    return items;
}

void SyncLedger::forEachItem(const std::function<void(const SyncItem&)>& visit, int chunkSize) const {
    if (!hasTable(*database_, "vant_sync_item"))
        return;
    // In chunks by rowid, each a read of its own, as forEachEvent reads: a book of a million synced
    // events would otherwise hold back the window's commits for a second.
    Statement chunk = database_->prepare("SELECT " VANT_ITEM_COLUMNS
                                         ", rowid FROM vant_sync_item WHERE rowid > :after ORDER BY rowid LIMIT :n");
    qint64 after = std::numeric_limits<qint64>::min();
    std::vector<SyncItem> items;
    for (;;) {
        items.clear();
        chunk.bind(":after", after).bind(":n", chunkSize);
        while (chunk.step()) {
            items.push_back(readItem(chunk));
            after = chunk.integer(afterItemColumns);
        }
        chunk.reset();
        for (const SyncItem& item : items)
            visit(item);
        if (items.size() < std::size_t(chunkSize))
            return;
    }
}

void SyncLedger::forEachSyncedServerItem(const std::function<void(const SyncItem&)>& visit, int chunkSize) const {
    if (!hasTable(*database_, "vant_sync_item"))
        return;
    Statement last = database_->prepare("SELECT max(rowid) FROM vant_sync_item");
    if (!last.step() || last.isNull(0))
        return;
    const qint64 lastRow = last.integer(0);
    last.reset();
    // By rowid ranges, not by a number found: a book of its own events has none of them.
    Statement chunk = database_->prepare("SELECT " VANT_ITEM_COLUMNS " FROM vant_sync_item WHERE rowid > :after AND "
                                         "rowid <= :last AND born_on_server <> 0 AND synced_due IS NOT NULL AND "
                                         "event_id IS NOT NULL ORDER BY rowid");
    std::vector<SyncItem> items;
    for (qint64 after = std::numeric_limits<qint64>::min(); after < lastRow;) {
        const qint64 upTo = after < 0 ? std::min<qint64>(lastRow, chunkSize) : std::min(lastRow, after + chunkSize);
        items.clear();
        chunk.bind(":after", after).bind(":last", upTo);
        while (chunk.step())
            items.push_back(readItem(chunk));
        chunk.reset();
        for (const SyncItem& item : items)
            visit(item);
        after = upTo;
    }
}

void SyncLedger::forEachEventAndItem(const std::function<void(const Event*, const SyncItem*)>& visit,
                                     int chunkSize) const {
    const bool hasItems = hasTable(*database_, "vant_sync_item");
    Statement eventChunk =
        database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE ID > :after ORDER BY ID LIMIT :n");
    std::optional<Statement> itemChunk;
    if (hasItems)
        itemChunk.emplace(database_->prepare("SELECT " VANT_ITEM_COLUMNS " FROM vant_sync_item WHERE event_id > :after "
                                             "AND event_id <= :last ORDER BY event_id"));
    qint64 after = std::numeric_limits<qint64>::min();
    std::vector<Event> events;
    std::vector<SyncItem> items;
    for (;;) {
        events.clear();
        items.clear();
        eventChunk.bind(":after", after).bind(":n", chunkSize);
        while (eventChunk.step())
            events.push_back(readEvent(eventChunk));
        eventChunk.reset();
        // The last chunk takes the states of every ID after it too.
        const bool last = events.size() < std::size_t(chunkSize);
        const qint64 upTo = last ? std::numeric_limits<qint64>::max() : events.back().id;
        if (itemChunk) {
            itemChunk->bind(":after", after).bind(":last", upTo);
            while (itemChunk->step())
                items.push_back(readItem(*itemChunk));
            itemChunk->reset();
        }
        // Both by ID: merged.
        auto item = items.begin();
        for (const Event& event : events) {
            for (; item != items.end() && *item->eventId < event.id; ++item)
                visit(nullptr, &*item);
            const bool paired = item != items.end() && *item->eventId == event.id;
            visit(&event, paired ? &*item : nullptr);
            if (paired)
                ++item;
        }
        for (; item != items.end(); ++item)
            visit(nullptr, &*item);
        if (last)
            return;
        after = upTo;
    }
}

std::optional<SyncItem> SyncLedger::item(const QString& uid) const {
    if (!hasTable(*database_, "vant_sync_item"))
        return std::nullopt;
    Statement row = database_->prepare("SELECT " VANT_ITEM_COLUMNS " FROM vant_sync_item WHERE uid = :uid");
    row.bind(":uid", uid);
    if (!row.step())
        return std::nullopt;
    return readItem(row);
}

std::optional<SyncItem> SyncLedger::itemOfEvent(qint64 eventId) const {
    if (!hasTable(*database_, "vant_sync_item"))
        return std::nullopt;
    Statement row = database_->prepare("SELECT " VANT_ITEM_COLUMNS " FROM vant_sync_item WHERE event_id = :id");
    row.bind(":id", eventId);
    if (!row.step())
        return std::nullopt;
    return readItem(row);
}

QByteArray SyncLedger::serverCopy(const QString& uid) const {
    if (!hasTable(*database_, "vant_sync_item"))
        return {};
    Statement row = database_->prepare("SELECT server_copy FROM vant_sync_item WHERE uid = :uid");
    row.bind(":uid", uid);
    if (!row.step() || row.isNull(0))
        return {};
    return row.bytes(0);
}

void SyncLedger::forEachEvent(const std::function<void(const Event&)>& visit, int chunkSize) const {
    Statement chunk =
        database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE ID > :after ORDER BY ID LIMIT :n");
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        // Read whole before any is visited: the statement's read ends before the visitor acts.
        std::vector<Event> events;
        events.reserve(std::size_t(chunkSize));
        chunk.bind(":after", after).bind(":n", chunkSize);
        while (chunk.step())
            events.push_back(readEvent(chunk));
        chunk.reset();
        for (const Event& event : events)
            visit(event);
        if (events.size() < std::size_t(chunkSize))
            return;
        after = events.back().id;
    }
}

std::optional<Event> SyncLedger::event(qint64 id) const {
    Statement row = database_->prepare("SELECT " VANT_EVENT_COLUMNS " FROM dati WHERE ID = :id");
    row.bind(":id", id);
    if (!row.step())
        return std::nullopt;
    return readEvent(row);
}

qint64 SyncLedger::addFromServer(const SyncItem& state, const Event& event, const QByteArray& serverCopy) {
    Transaction transaction(*database_);
    SyncItem stored = state;
    stored.eventId = insertEvent(*database_, event);
    writeItem(*database_, stored, &serverCopy);
    transaction.commit();
    return *stored.eventId;
}

void SyncLedger::addAllFromServer(const std::vector<ServerEvent>& events) {
    Transaction transaction(*database_);
    for (const ServerEvent& added : events) {
        SyncItem stored = added.state;
        stored.eventId = insertEvent(*database_, added.event);
        writeItem(*database_, stored, &added.serverCopy);
    }
    transaction.commit();
}

bool SyncLedger::updateFromServer(const Event& expected, const Event& changed, const SyncItem& state,
                                  const QByteArray& serverCopy) {
    Transaction transaction(*database_);
    if (!readsAs(*database_, expected))
        return false;
    writeEventValues(*database_, expected.id, changed);
    SyncItem stored = state;
    stored.eventId = expected.id;
    writeItem(*database_, stored, &serverCopy);
    transaction.commit();
    return true;
}

bool SyncLedger::removeFromServer(const Event& expected, const QString& uid) {
    Transaction transaction(*database_);
    if (!readsAs(*database_, expected))
        return false;
    Statement deletion = database_->prepare("DELETE FROM dati WHERE ID = :id");
    deletion.bind(":id", expected.id).run();
    Statement forget = database_->prepare("DELETE FROM vant_sync_item WHERE uid = :uid");
    forget.bind(":uid", uid).run();
    transaction.commit();
    return true;
}

void SyncLedger::saveItem(const SyncItem& state) {
    writeItem(*database_, state, nullptr);
}

void SyncLedger::saveItem(const SyncItem& state, const QByteArray& serverCopy) {
    Transaction transaction(*database_);
    writeItem(*database_, state, &serverCopy);
    transaction.commit();
}

void SyncLedger::saveItems(const std::vector<SavedItem>& items) {
    Transaction transaction(*database_);
    for (const SavedItem& item : items)
        writeItem(*database_, item.state, item.serverCopy ? &*item.serverCopy : nullptr);
    transaction.commit();
}

void SyncLedger::removeItem(const QString& uid) {
    Statement forget = database_->prepare("DELETE FROM vant_sync_item WHERE uid = :uid");
    forget.bind(":uid", uid).run();
}

bool SyncLedger::keepBoth(const Event& expected, const Event& serverVersion, const SyncItem& state,
                          const QByteArray& serverCopy, const SyncItem& copyState) {
    Transaction transaction(*database_);
    if (!readsAs(*database_, expected))
        return false;
    writeEventValues(*database_, expected.id, serverVersion);
    SyncItem stored = state;
    stored.eventId = expected.id;
    writeItem(*database_, stored, &serverCopy);
    SyncItem copy = copyState;
    copy.eventId = insertEvent(*database_, expected);
    writeItem(*database_, copy, nullptr);
    transaction.commit();
    return true;
}

QStringList SyncLedger::importEvents(const std::vector<ImportedEvent>& events) {
    Transaction transaction(*database_);
    makeTables(*database_);
    QStringList skipped;
    Statement known = database_->prepare("SELECT 1 FROM vant_sync_item WHERE uid = :uid");
    for (const ImportedEvent& imported : events) {
        known.bind(":uid", imported.uid);
        const bool isKnown = known.step();
        known.reset();
        if (isKnown) {
            skipped << imported.uid;
            continue;
        }
        SyncItem state;
        state.uid = imported.uid;
        state.eventId = insertEvent(*database_, imported.event);
        state.bornOnServer = true;
        state.ruleInDays = imported.ruleInDays;
        writeItem(*database_, state, &imported.component);
    }
    transaction.commit();
    return skipped;
}

} // namespace vant
