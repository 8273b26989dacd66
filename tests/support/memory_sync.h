#pragma once

#include "core/event.h"
#include "store/event_store.h"
#include "store/sync_ledger.h"
#include "support/memory_calendar.h"
#include "sync/calendar_sync.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vant::test {

// A book on a raw key (no key derivation: a test opens thousands) in a folder in memory where the
// machine has one, the window's store and the sync's ledger on it, and a calendar in memory: the
// ground on which the sync's decisions are tried, fast.
class MemorySync {
public:
    static inline const QString rawKey =
        QStringLiteral("x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'");

    explicit MemorySync(QDate today, MemoryCalendar::Options options = {});
    ~MemorySync();

    QDate today;
    QDateTime now() const { return QDateTime(today, QTime(9, 0), Qt::UTC); }
    MemoryCalendar calendar;
    EventStore store;
    SyncLedger& ledger() const { return *ledger_; }

    // A sync as the tool makes one; a SyncFailure or MemoryCalendar::Killed goes through.
    SyncReport sync(bool allowMassDelete = false);
    // Syncs until one sends and takes in nothing (at most a few times); false when none does.
    bool settle();

    // The book's side, through the store as the window changes it.
    qint64 add(QDate due, qint64 repeatDays, const QString& text);
    Event event(qint64 id) const;
    void edit(qint64 id, QDate due, qint64 repeatDays, const QString& text);
    void remove(qint64 id);
    std::vector<Event> events() const;

    // The other client's side: a resource of its own, with summary written into SUMMARY as it
    // stands (escaped or not) and more lines put in before END:VEVENT.
    static QByteArray phoneEvent(const QString& uid, QDate start, qint64 repeatDays, const QByteArray& summary,
                                 const QByteArray& more = {});
    // The path of the resource that holds the event with this text (as the sync reads it).
    QString hrefOf(const QString& text) const;

    // Both sides as (date from today on, interval, text), sorted: a repeating event due before
    // today reads as its next occurrence, as on the server. The resources that the book leaves
    // alone are not the server's side of the book.
    QStringList bookLines() const;
    QStringList serverLines() const;
    static QString line(QDate due, qint64 repeatDays, const QString& text);

    // Closes and reopens the book: a program started again.
    void reopen();
    // Copies of the book and the calendar, and back.
    struct Snapshot {
        QByteArray book;
        std::shared_ptr<MemoryCalendar> calendar;
    };
    Snapshot snapshot();
    void restore(const Snapshot& snapshot);

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<SyncLedger> ledger_;
};

} // namespace vant::test
