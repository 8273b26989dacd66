#include "store/search_index.h"

#include "core/error.h"
#include "store/database.h"

#include <QByteArrayList>
#include <QScopeGuard>
#include <algorithm>
#include <limits>
#include <optional>
#include <sqlcipher/sqlite3.h>

namespace vant {

namespace {

// The prefixes of one and two letters are indexed: the first keystrokes of a search match the
// most words, which the engine would otherwise gather one by one. Incremental merges keep any one
// write's share of the index's upkeep small.
const QByteArrayList creationStatements = {
    "CREATE VIRTUAL TABLE vant_search USING fts4(content=\"dati\", info, prefix=\"1,2\", "
    "tokenize=unicode61 \"remove_diacritics=1\")",
    "INSERT INTO vant_search (vant_search) VALUES ('automerge=8')",
    "CREATE TABLE vant_search_state (built_to INTEGER, digest INTEGER NOT NULL, clearing INTEGER NOT NULL)",
};

// built_to: the largest ID a build has indexed, from the smallest number on; NULL once the index
// is whole. Only the rows up to it are kept by the triggers. clearing: the blocks of an index that
// differed from the texts are still being taken away, before it is built again.
#define VANT_INDEXED(row) "(SELECT built_to IS NULL OR " row ".ID <= built_to FROM vant_search_state)"
#define VANT_TEXT_CHANGED "(old.ID IS NOT new.ID OR old.info IS NOT new.info)"

// The external content's tokens are read from dati: a row leaves the index before it changes.
const char* const triggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS vant_search_insert AFTER INSERT ON main.dati WHEN " VANT_INDEXED(
        "new") " BEGIN"
               " INSERT INTO vant_search (docid, info) VALUES (new.ID, new.info);"
               " UPDATE vant_search_state SET digest = vant_search_digest(digest, new.ID, new.info);"
               " END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vant_search_delete BEFORE DELETE ON main.dati WHEN " VANT_INDEXED(
        "old") " BEGIN"
               " DELETE FROM vant_search WHERE docid = old.ID;"
               " UPDATE vant_search_state SET digest = vant_search_digest(digest, old.ID, old.info);"
               " END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vant_search_unindex BEFORE UPDATE OF ID, info ON main.dati"
    " WHEN " VANT_TEXT_CHANGED
    " AND " VANT_INDEXED("old") " BEGIN"
                                " DELETE FROM vant_search WHERE docid = old.ID;"
                                " UPDATE vant_search_state SET digest = vant_search_digest(digest, old.ID, old.info);"
                                " END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vant_search_reindex AFTER UPDATE OF ID, info ON main.dati"
    " WHEN " VANT_TEXT_CHANGED
    " AND " VANT_INDEXED("new") " BEGIN"
                                " INSERT INTO vant_search (docid, info) VALUES (new.ID, new.info);"
                                " UPDATE vant_search_state SET digest = vant_search_digest(digest, new.ID, new.info);"
                                " END",
};

constexpr qint64 buildChunk = 1000;
// Blocks of an index that differed, cleared a transaction at a time.
constexpr qint64 clearChunk = 200;

// One (ID, text) pair of the index: the digest is the exclusive or of these over every pair, which
// a change can take out and put in again in any order.
quint64 pairHash(qint64 id, const char* text, qsizetype bytes) {
    quint64 hash = 0xcbf29ce484222325ULL;
    const auto take = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (int shift = 0; shift < 64; shift += 8)
        take(static_cast<unsigned char>(quint64(id) >> shift));
    for (qsizetype i = 0; i < bytes; ++i)
        take(static_cast<unsigned char>(text[i]));
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebULL;
    return hash ^ (hash >> 31);
}

// vant_search_digest(digest, ID, info): the digest with the pair taken out or put in.
void digestFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const quint64 digest = quint64(sqlite3_value_int64(values[0]));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[2]));
    const int bytes = sqlite3_value_bytes(values[2]);
    sqlite3_result_int64(context, qint64(digest ^ pairHash(sqlite3_value_int64(values[1]), text, bytes)));
}

constexpr qint64 nothingBuilt = std::numeric_limits<qint64>::min();

// vant_search_collect(docid): notes each ID into the vector it was made with, so that a search of
// most of the book is not handed back a row at a time.
void collectFunction(sqlite3_context* context, int, sqlite3_value** values) {
    static_cast<std::vector<qint64>*>(sqlite3_user_data(context))->push_back(sqlite3_value_int64(values[0]));
    sqlite3_result_null(context);
}

struct State {
    std::optional<qint64> builtTo = nothingBuilt;
    quint64 digest = 0;
    bool clearing = false;
};

State readState(const Database& database) {
    Statement state = database.prepare("SELECT built_to, digest, clearing FROM vant_search_state");
    if (!state.step())
        return State{};
    return State{state.isNull(0) ? std::nullopt : std::optional(state.integer(0)), quint64(state.integer(1)),
                 state.integer(2) != 0};
}

void writeState(const Database& database, const State& state) {
    database.execute("DELETE FROM vant_search_state");
    Statement write =
        database.prepare("INSERT INTO vant_search_state (built_to, digest, clearing) VALUES (:to, :digest, :clearing)");
    if (state.builtTo)
        write.bind(":to", *state.builtTo);
    else
        write.bindNull(":to");
    write.bind(":digest", qint64(state.digest)).bind(":clearing", state.clearing ? 1 : 0).run();
}

bool isCancelled(const std::atomic<bool>* cancelled) {
    return cancelled && cancelled->load();
}

// The digest of every (ID, text) pair of dati, or nothing when cancelled.
std::optional<quint64> bookDigest(const Database& database, const std::atomic<bool>* cancelled) {
    Statement rows = database.prepare("SELECT ID, info FROM dati");
    quint64 digest = 0;
    for (qint64 count = 0; rows.step(); ++count) {
        if (count % 65536 == 0 && isCancelled(cancelled))
            return std::nullopt;
        const QByteArrayView text = rows.utf8(1);
        digest ^= pairHash(rows.integer(0), text.data(), text.size());
    }
    return digest;
}

// Runs job in one read transaction, so that what it reads is one state of the book.
template <typename Job> auto reading(const Database& database, const Job& job) {
    database.execute("BEGIN");
    const auto end = qScopeGuard([&database] {
        try {
            database.execute("COMMIT");
        } catch (const Error&) {
            // A read commits nothing; the connection ends the transaction itself when it fails.
        }
    });
    return job();
}

// Takes the index of a book whose texts it no longer matches out of use, and clears what it holds:
// the segments' list at once, their blocks a transaction at a time.
void clearIndex(const Database& database, const std::atomic<bool>* cancelled) {
    {
        Transaction transaction(database);
        if (!readState(database).clearing) {
            writeState(database, State{nothingBuilt, 0, true});
            database.execute("DELETE FROM vant_search_segdir");
            // The totals and the hint of a merge under way; the automerge setting stays.
            database.execute("DELETE FROM vant_search_stat WHERE id IN (0, 1)");
        }
        transaction.commit();
    }
    // A block may hold the list of a common word: a few at a time.
    const std::pair<const char*, qint64> clears[] = {
        {"DELETE FROM vant_search_segments WHERE blockid IN (SELECT blockid FROM vant_search_segments LIMIT :count)",
         clearChunk},
        {"DELETE FROM vant_search_docsize WHERE docid IN (SELECT docid FROM vant_search_docsize LIMIT :count)",
         clearChunk * 25},
    };
    for (const auto& [clear, count] : clears) {
        for (;;) {
            if (isCancelled(cancelled))
                return;
            Transaction transaction(database);
            Statement chunk = database.prepare(clear);
            chunk.bind(":count", count).run();
            const bool done = database.changes() == 0;
            transaction.commit();
            if (done)
                break;
        }
    }
    Transaction transaction(database);
    writeState(database, State{});
    transaction.commit();
}

// Indexes the next rows after the last one built; true once the index is whole.
bool buildChunkAfter(const Database& database) {
    Transaction transaction(database);
    const State state = readState(database);
    if (!state.builtTo)
        return true;
    const qint64 after = *state.builtTo;
    Statement rows = database.prepare("SELECT ID, info FROM dati WHERE ID > :after ORDER BY ID LIMIT :count");
    rows.bind(":after", after).bind(":count", buildChunk);
    quint64 digest = state.digest;
    qint64 last = after;
    qint64 count = 0;
    for (; rows.step(); ++count) {
        last = rows.integer(0);
        const QByteArrayView text = rows.utf8(1);
        digest ^= pairHash(last, text.data(), text.size());
    }
    Statement index = database.prepare("INSERT INTO vant_search (docid, info)"
                                       " SELECT ID, info FROM dati WHERE ID > :after AND ID <= :last");
    index.bind(":after", after).bind(":last", last).run();
    const bool whole = count < buildChunk;
    writeState(database, State{whole ? std::nullopt : std::optional(last), digest, false});
    transaction.commit();
    return whole;
}

// Folds a text as the index does: accents off, case folded.
QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            plain += c;
    return plain.toCaseFolded();
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing;
}

// Whether every word (folded) starts a word of the text.
bool hasEveryWord(const QString& text, const QStringList& words) {
    const QStringList own = SearchIndex::words(folded(text));
    return std::all_of(words.begin(), words.end(), [&own](const QString& word) {
        return std::any_of(own.begin(), own.end(), [&word](const QString& mine) { return mine.startsWith(word); });
    });
}

} // namespace

bool SearchIndex::exists(const Database& database) {
    Statement table =
        database.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vant_search_state'");
    return table.step();
}

void SearchIndex::createEmpty(const Database& database) {
    if (exists(database))
        return;
    {
        Transaction transaction(database);
        if (exists(database))
            return;
        for (const QByteArray& statement : creationStatements)
            database.execute(statement.constData());
        writeState(database, State{});
        transaction.commit();
    }
    keepOn(database);
}

void SearchIndex::keepOn(const Database& database) {
    sqlite3* const db = database.handle();
    if (const int rc = sqlite3_create_function_v2(db, "vant_search_digest", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, digestFunction, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        throw Error(rc, QStringLiteral("Impossibile preparare l'indice di ricerca (%1).")
                            .arg(QString::fromUtf8(sqlite3_errmsg(db))));
    if (!exists(database))
        return;
    for (const char* trigger : triggers)
        database.execute(trigger);
}

SearchIndex::Standing SearchIndex::check(const Database& database) {
    if (!exists(database))
        return Standing::Missing;
    return reading(database, [&] {
        const State state = readState(database);
        if (state.builtTo)
            return Standing::Building;
        return bookDigest(database, nullptr) == state.digest ? Standing::Current : Standing::Differs;
    });
}

bool SearchIndex::bringUpToDate(const Database& database, const std::atomic<bool>* cancelled) {
    const bool canWrite = !database.isReadOnly();
    if (!exists(database)) {
        if (!canWrite)
            return false;
        createEmpty(database);
    }
    for (;;) {
        if (isCancelled(cancelled))
            return false;
        const auto [state, digest] = reading(database, [&] {
            const State read = readState(database);
            return std::pair(read, read.builtTo ? std::nullopt : bookDigest(database, cancelled));
        });
        if (!state.builtTo) {
            if (digest == state.digest)
                return true;
            if (!canWrite || !digest)
                return false;
        }
        if (!canWrite)
            return false;
        if (!state.builtTo || state.clearing) {
            clearIndex(database, cancelled);
            continue;
        }
        while (!buildChunkAfter(database))
            if (isCancelled(cancelled))
                return false;
    }
}

void SearchIndex::rebuild(const Database& database) {
    Transaction transaction(database);
    database.execute("DROP TABLE IF EXISTS vant_search");
    database.execute("DROP TABLE IF EXISTS vant_search_state");
    for (const QByteArray& statement : creationStatements)
        database.execute(statement.constData());
    database.execute("INSERT INTO vant_search (vant_search) VALUES ('rebuild')");
    writeState(database, State{std::nullopt, *bookDigest(database, nullptr), false});
    transaction.commit();
    keepOn(database);
}

QStringList SearchIndex::words(const QString& typed) {
    QStringList words;
    QString word;
    for (const QChar c : typed) {
        if (isWordCharacter(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

std::vector<qint64> SearchIndex::matching(const Database& database, const QStringList& words, bool useIndex) {
    std::vector<qint64> ids;
    matching(database, words, useIndex, ids);
    return ids;
}

void SearchIndex::matching(const Database& database, const QStringList& words, bool useIndex,
                           std::vector<qint64>& ids) {
    ids.clear();
    if (words.isEmpty())
        return;
    if (useIndex) {
        // Each word a quoted prefix: nothing typed reads as an operator of the query language.
        QStringList terms;
        for (const QString& word : words)
            terms << QLatin1Char('"') + word + QStringLiteral("*\"");
        sqlite3* const db = database.handle();
        const auto collectInto = [db](std::vector<qint64>* into) {
            sqlite3_create_function_v2(db, "vant_search_collect", 1, SQLITE_UTF8, into,
                                       into ? collectFunction : nullptr, nullptr, nullptr, nullptr);
        };
        // Room for every event at once, as the engine hands out IDs: growing a list of a million, a
        // copy at each step, took as long as the query itself. Only what is filled is touched.
        constexpr qint64 mostRoom = qint64(1) << 22;
        Statement largest = database.prepare("SELECT max(ID) FROM dati");
        if (largest.step())
            ids.reserve(std::size_t(std::clamp<qint64>(largest.integer(0), 0, mostRoom)));
        collectInto(&ids);
        const auto done = qScopeGuard([&] { collectInto(nullptr); });
        Statement found = database.prepare(
            "SELECT count(vant_search_collect(docid)) FROM vant_search WHERE vant_search MATCH :terms");
        found.bind(":terms", terms.join(QLatin1Char(' ')));
        found.step();
    } else {
        QStringList foldedWords;
        for (const QString& word : words)
            foldedWords << folded(word);
        Statement rows = database.prepare("SELECT ID, info FROM dati");
        while (rows.step())
            if (hasEveryWord(rows.text(1), foldedWords))
                ids.push_back(rows.integer(0));
    }
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
}

} // namespace vant
