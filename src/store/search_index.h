#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

namespace vant {

class Database;

// The full-text index of the events' texts, beside dati: vant_search, an FTS4 table over dati's
// info (external content: the texts are not stored twice) that folds case and accents and keeps
// the prefixes of one and two letters, and vant_search_state, how far a build has come and a
// digest of the (ID, text) pairs the index holds.
//
// Every connection of Vant's that can write keeps the index with each change of dati through TEMP
// triggers of its own (keepOn, from Database::open): the file holds no trigger, so another
// program's writes to dati run as before, whatever its SQLite. What another program changes is
// found by the digest, which check compares with the book's texts read once, and the index is then
// built again.
class SearchIndex {
public:
    // How an index stands against the book's texts.
    enum class Standing { Missing, Building, Differs, Current };

    static bool exists(const Database& database);
    // Gives a book without one an empty index that bringUpToDate builds, in a transaction of its
    // own, and keeps it on this connection from then on.
    static void createEmpty(const Database& database);
    // On a connection that can write: the digest's function and, when the book has the index, the
    // triggers that keep it.
    static void keepOn(const Database& database);

    // Reads every text once, in one read transaction.
    static Standing check(const Database& database);
    // Makes the index current: builds what a build left, or all of it again when it differs from
    // the texts, a thousand events a transaction, so that another connection's write waits for one
    // of them at most. Returns whether it is current at the end: false when cancelled, or when the
    // connection cannot write and it is not. Throws Error.
    static bool bringUpToDate(const Database& database, const std::atomic<bool>* cancelled = nullptr);
    // Drops the index and builds it again, in one transaction: for a book that no other connection
    // uses.
    static void rebuild(const Database& database);

    // The words of a search as typed: the runs of letters and digits.
    static QStringList words(const QString& typed);
    // The IDs, ascending, of the events whose text has each word at the start of one of its own
    // words, ignoring case and accents ("citta" finds "Città", "scad" "Scadenza"). Without the
    // index (useIndex false, for a book whose index is not current) every text is read.
    // They go into ids, whose room is kept from one search to the next.
    static void matching(const Database& database, const QStringList& words, bool useIndex, std::vector<qint64>& ids);
    static std::vector<qint64> matching(const Database& database, const QStringList& words, bool useIndex);
};

} // namespace vant
