#pragma once

#include "store/sync_ledger.h"

#include <QDate>
#include <QString>
#include <atomic>
#include <future>
#include <optional>
#include <vector>

namespace vant {

// A sync state with its resource, and the resource's key (hrefKey).
struct HeldState {
    QString key;
    SyncItem item;
};

// Resources are told apart by their decoded path: servers differ in what they percent-encode.
QString hrefKey(const QString& href);

// Whether the book has something to send of an event with this state: never sent, a write in doubt,
// or read otherwise than agreed from today on.
bool bookHasChange(const Event& event, const SyncItem& item, QDate today);

// What a sync reads of the book on a thread of its own while the server makes its listing, which
// takes the server far longer: all of it still holds while the book's write mark stays where it
// was when the reading began.
class BookReadAhead {
public:
    struct Reading {
        SyncLedger::WriteMark mark;
        // The states that have a resource, when there are few enough to hold; else they are read after.
        std::optional<std::vector<HeldState>> states;
        bool bookChanged = false;        // an event to send, or one deleted
        bool serverEventsToMove = false; // a synced event of the server due before today
    };

    // Starts reading; only reads of the ledger may run on the caller's thread meanwhile. cancelled
    // is the sync's flag (or null).
    BookReadAhead(const SyncLedger& ledger, QDate today, const std::atomic<bool>* cancelled);
    // Stops the reading early and waits for it.
    ~BookReadAhead();
    BookReadAhead(const BookReadAhead&) = delete;
    BookReadAhead& operator=(const BookReadAhead&) = delete;

    // Waits for the reading; what it read, while the ledger's write mark has not moved since.
    Reading& wait();
    bool stillHolds() const { return ledger_.writeMark() == reading_.mark; }

    // The most states held: a few megabytes.
    static constexpr std::size_t heldStates = 5000;

private:
    void read();

    const SyncLedger& ledger_;
    QDate today_;
    const std::atomic<bool>* cancelled_;
    std::atomic<bool> stop_ = false;
    Reading reading_;
    std::future<void> done_;
};

} // namespace vant
