// The sync's table of decisions: one row for every case it can meet, each row met on a calendar in
// memory and doing what it says; and the faults that real servers and real programs' events showed,
// each reproduced.
#include "support/memory_sync.h"
#include "sync/calendar_mapping.h"
#include "sync/event_calendar_writer.h"
#include "sync/sync_decision.h"
#include "sync/sync_failure.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <map>

using namespace vant;
using namespace vant::test;
using Fault = MemoryCalendar::Fault;

Q_DECLARE_METATYPE(vant::test::MemoryCalendar::Fault)

namespace {

const QDate today(2026, 3, 10);

using Key = std::tuple<StateSide, BookSide, ServerSide, Match>;
Key keyOf(const SyncDecision& row) {
    return {row.state, row.book, row.server, row.match};
}

// Every side a sync can read, by state.
std::vector<std::tuple<StateSide, BookSide, ServerSide>> everySide() {
    std::vector<std::tuple<StateSide, BookSide, ServerSide>> sides;
    for (BookSide book : {BookSide::Absent, BookSide::New})
        for (ServerSide server : {ServerSide::Absent, ServerSide::New, ServerSide::Duplicate}) {
            if (server != ServerSide::Duplicate && !(book == BookSide::Absent && server == ServerSide::Absent))
                sides.emplace_back(StateSide::None, book, server);
            if (server != ServerSide::Duplicate)
                sides.emplace_back(StateSide::NotAgreed, book, server);
        }
    sides.emplace_back(StateSide::None, BookSide::Absent, ServerSide::Duplicate);
    for (BookSide book : {BookSide::AsAgreed, BookSide::Changed, BookSide::Deleted})
        for (ServerSide server :
             {ServerSide::AsAgreed, ServerSide::Touched, ServerSide::Changed, ServerSide::Deleted, ServerSide::MovedOn})
            // Time moves an event on only while the book has it.
            if (book != BookSide::Deleted || server != ServerSide::MovedOn)
                sides.emplace_back(StateSide::Agreed, book, server);
    return sides;
}

// An event of the other client, all-day.
QByteArray phone(const QString& uid, QDate day, const QByteArray& summary, const QByteArray& more = {},
                 qint64 repeatDays = 0) {
    return MemorySync::phoneEvent(uid, day, repeatDays, summary, more);
}

const QByteArray monthly = "RRULE:FREQ=MONTHLY;BYMONTHDAY=1\r\n";

// One row's case: what is done before the deciding sync, and what must hold after it.
struct Case {
    std::function<void(MemorySync&)> prepare;
    std::function<void(MemorySync&, const SyncReport&)> check;
};

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            throw std::runtime_error("failed: " #condition);                                                           \
    } while (false)

// A book of two events synced, so that deleting one on a side is no mass deletion.
qint64 syncedPair(MemorySync& s, const QString& text = QStringLiteral("Bollo")) {
    const qint64 id = s.add(QDate(2026, 3, 20), 0, text);
    s.add(QDate(2026, 4, 1), 0, QStringLiteral("Altro"));
    s.sync();
    return id;
}

// A phone's monthly event taken in before its day, and the day passed.
void monthlyTakenIn(MemorySync& s) {
    s.today = QDate(2026, 2, 25);
    s.calendar.write(QStringLiteral("/cal/m.ics"), phone(QStringLiteral("m"), QDate(2026, 1, 1), "Affitto", monthly));
    s.sync();
    s.today = today;
}

void touch(MemorySync& s, const QString& href) {
    QByteArray body = s.calendar.resources().at(href).body;
    body.replace("END:VEVENT", "DESCRIPTION:aggiunta dal telefono\r\nEND:VEVENT");
    s.calendar.write(href, body);
}

// The resource's SUMMARY written anew, as it stands.
void retext(MemorySync& s, const QString& href, const QByteArray& summary) {
    QString body = QString::fromUtf8(s.calendar.resources().at(href).body);
    body.replace(QRegularExpression(QStringLiteral("SUMMARY:[^\r]*")), QStringLiteral("SUMMARY:") + summary);
    s.calendar.write(href, body.toUtf8());
}

std::map<Key, Case> cases() {
    using St = StateSide;
    using B = BookSide;
    using S = ServerSide;
    using M = Match;
    const auto line = MemorySync::line;
    std::map<Key, Case> all;
    all[{St::None, B::New, S::Absent, M::Any}] = {[](MemorySync& s) { s.add(QDate(2026, 3, 20), 0, "Bollo"); },
                                                  [](MemorySync& s, const SyncReport& r) {
                                                      CHECK(r.sent == 1);
                                                      CHECK(s.serverLines() == s.bookLines());
                                                  }};
    all[{St::None, B::Absent, S::New, M::Any}] = {
        [](MemorySync& s) { s.calendar.write("/cal/p.ics", phone("p", QDate(2026, 4, 1), "Dentista")); },
        [=](MemorySync& s, const SyncReport& r) {
            CHECK(r.received == 1);
            CHECK(s.bookLines() == QStringList{line(QDate(2026, 4, 1), 0, "Dentista")});
        }};
    // Set up again: the state forgotten, the book's own events on the server.
    const auto setUpAgain = [](MemorySync& s) {
        const SyncAccountRecord account = *s.ledger().account();
        s.ledger().forgetAccount();
        s.ledger().setAccount(account);
    };
    all[{St::None, B::New, S::New, M::Same}] = {[=](MemorySync& s) {
                                                    s.add(QDate(2026, 3, 3), 7, "Pillola");
                                                    s.sync();
                                                    setUpAgain(s);
                                                },
                                                [](MemorySync& s, const SyncReport& r) {
                                                    CHECK(r.sent == 0 && r.received == 0 && r.conflicts.isEmpty());
                                                    CHECK(s.calendar.resources().size() == 1 && s.events().size() == 1);
                                                }};
    all[{St::None, B::New, S::New, M::Different}] = {[=](MemorySync& s) {
                                                         const qint64 id = s.add(QDate(2026, 3, 20), 0, "Bollo");
                                                         s.sync();
                                                         setUpAgain(s);
                                                         s.edit(id, QDate(2026, 3, 20), 0, "Bollo auto");
                                                     },
                                                     [](MemorySync& s, const SyncReport& r) {
                                                         CHECK(r.conflicts == QStringList{"Bollo auto"});
                                                         CHECK(s.bookLines() == s.serverLines());
                                                         CHECK(s.events().size() == 2);
                                                     }};
    all[{St::None, B::Absent, S::Duplicate, M::Any}] = {
        [](MemorySync& s) {
            s.calendar.write("/cal/a.ics", phone("same", QDate(2026, 4, 1), "Primo"));
            s.calendar.write("/cal/b.ics", phone("same", QDate(2026, 4, 2), "Secondo"));
        },
        [=](MemorySync& s, const SyncReport&) {
            CHECK(s.bookLines() == QStringList{line(QDate(2026, 4, 1), 0, "Primo")});
            CHECK(s.ledger().asideResources().size() == 1);
            CHECK(s.ledger().asideResources().front().href == "/cal/b.ics");
        }};
    // A first write killed before it left.
    const auto firstWriteKilled = [](MemorySync& s) {
        s.add(QDate(2026, 3, 20), 0, "Bollo");
        s.calendar.failAt(s.calendar.requests() + 1, Fault::KillBefore);
        try {
            s.sync();
        } catch (const MemoryCalendar::Killed&) {
        }
    };
    all[{St::NotAgreed, B::New, S::Absent, M::Any}] = {firstWriteKilled, [](MemorySync& s, const SyncReport& r) {
                                                           CHECK(r.sent == 1);
                                                           CHECK(s.serverLines() == s.bookLines());
                                                       }};
    all[{St::NotAgreed, B::Absent, S::Absent, M::Any}] = {[=](MemorySync& s) {
                                                              firstWriteKilled(s);
                                                              s.remove(s.events().front().id);
                                                          },
                                                          [](MemorySync& s, const SyncReport&) {
                                                              CHECK(s.ledger().items().empty());
                                                              CHECK(s.calendar.resources().empty());
                                                          }};
    // An event of a calendar file, imported with its UID, which the server has too.
    const auto imported = [](MemorySync& s, const QByteArray& summaryThere) {
        const QByteArray component = phone("imp", QDate(2026, 4, 1), "Visita");
        s.ledger().importEvents({{{0, QDate(2026, 4, 1), 0, "Visita", {}}, "imp", true, component}});
        s.calendar.write("/cal/imp.ics", phone("imp", QDate(2026, 4, 1), summaryThere));
    };
    all[{St::NotAgreed, B::New, S::New, M::Same}] = {[=](MemorySync& s) { imported(s, "Visita"); },
                                                     [](MemorySync& s, const SyncReport& r) {
                                                         CHECK(r.conflicts.isEmpty() && r.sent == 0);
                                                         CHECK(s.events().size() == 1);
                                                     }};
    all[{St::NotAgreed, B::New, S::New, M::Different}] = {[=](MemorySync& s) { imported(s, "Visita medica"); },
                                                          [](MemorySync& s, const SyncReport& r) {
                                                              CHECK(r.conflicts == QStringList{"Visita"});
                                                              CHECK(s.bookLines() == s.serverLines());
                                                          }};
    all[{St::NotAgreed, B::Absent, S::New, M::Any}] = {
        [=](MemorySync& s) {
            imported(s, "Visita medica");
            s.remove(s.events().front().id);
        },
        [=](MemorySync& s, const SyncReport&) {
            CHECK(s.bookLines() == QStringList{line(QDate(2026, 4, 1), 0, "Visita medica")});
        }};
    // An edit whose answer was lost after the server made it.
    const auto editAnswerLost = [](MemorySync& s) {
        const qint64 id = syncedPair(s);
        s.edit(id, QDate(2026, 3, 21), 0, "Bollo auto");
        s.calendar.failAt(s.calendar.requests() + 1, Fault::LostReply);
        try {
            s.sync();
        } catch (const SyncFailure&) {
        }
        return id;
    };
    all[{St::Agreed, B::AsAgreed, S::AsAgreed, M::Any}] = {[=](MemorySync& s) { editAnswerLost(s); },
                                                           [](MemorySync& s, const SyncReport& r) {
                                                               CHECK(r.sent == 0 && r.received == 0);
                                                               CHECK(r.conflicts.isEmpty());
                                                               CHECK(s.bookLines() == s.serverLines());
                                                               const int writes = s.calendar.writesAsked();
                                                               s.sync();
                                                               CHECK(s.calendar.writesAsked() == writes);
                                                           }};
    all[{St::Agreed, B::AsAgreed, S::Touched, M::Any}] = {[](MemorySync& s) {
                                                              syncedPair(s);
                                                              touch(s, s.hrefOf("Bollo"));
                                                          },
                                                          [](MemorySync& s, const SyncReport& r) {
                                                              CHECK(r.received == 0 && r.sent == 0);
                                                              const int writes = s.calendar.writesAsked();
                                                              s.sync();
                                                              CHECK(s.calendar.writesAsked() == writes);
                                                          }};
    all[{St::Agreed, B::AsAgreed, S::Changed, M::Any}] = {[](MemorySync& s) {
                                                              syncedPair(s);
                                                              retext(s, s.hrefOf("Bollo"), "Bollo, auto e moto");
                                                          },
                                                          [](MemorySync& s, const SyncReport& r) {
                                                              CHECK(r.received == 1);
                                                              CHECK(s.bookLines() == s.serverLines());
                                                          }};
    all[{St::Agreed, B::AsAgreed, S::Deleted, M::Any}] = {
        [](MemorySync& s) {
            syncedPair(s);
            s.calendar.erase(s.hrefOf("Bollo"));
        },
        [](MemorySync& s, const SyncReport& r) { CHECK(r.deleted == 1 && s.events().size() == 1); }};
    all[{St::Agreed, B::AsAgreed, S::MovedOn, M::Any}] = {
        monthlyTakenIn, [](MemorySync& s, const SyncReport& r) {
            CHECK(r.sent == 0);
            CHECK(s.bookLines().contains(MemorySync::line(QDate(2026, 4, 1), 0, "Affitto")));
        }};
    all[{St::Agreed, B::Changed, S::AsAgreed, M::Any}] = {[](MemorySync& s) {
                                                              const qint64 id = syncedPair(s);
                                                              s.edit(id, QDate(2026, 3, 22), 7, "Bollo auto");
                                                          },
                                                          [](MemorySync& s, const SyncReport& r) {
                                                              CHECK(r.sent == 1);
                                                              CHECK(s.bookLines() == s.serverLines());
                                                          }};
    all[{St::Agreed, B::Changed, S::Touched, M::Any}] = {
        [](MemorySync& s) {
            const qint64 id = syncedPair(s);
            touch(s, s.hrefOf("Bollo"));
            s.edit(id, QDate(2026, 3, 20), 0, "Bollo auto");
        },
        [](MemorySync& s, const SyncReport& r) {
            CHECK(r.sent == 1 && r.conflicts.isEmpty());
            CHECK(s.bookLines() == s.serverLines());
            CHECK(s.calendar.resources().at(s.hrefOf("Bollo auto")).body.contains("aggiunta dal telefono"));
        }};
    all[{St::Agreed, B::Changed, S::Changed, M::Same}] = {[](MemorySync& s) {
                                                              const qint64 id = syncedPair(s);
                                                              retext(s, s.hrefOf("Bollo"), "Bollo auto");
                                                              s.edit(id, QDate(2026, 3, 20), 0, "Bollo auto");
                                                          },
                                                          [](MemorySync& s, const SyncReport& r) {
                                                              CHECK(r.conflicts.isEmpty() && r.sent == 0);
                                                              CHECK(s.events().size() == 2);
                                                          }};
    all[{St::Agreed, B::Changed, S::Changed, M::Different}] = {[](MemorySync& s) {
                                                                   const qint64 id = syncedPair(s);
                                                                   retext(s, s.hrefOf("Bollo"), "Bollo moto");
                                                                   s.edit(id, QDate(2026, 3, 20), 0, "Bollo auto");
                                                               },
                                                               [](MemorySync& s, const SyncReport& r) {
                                                                   CHECK(r.conflicts == QStringList{"Bollo auto"});
                                                                   CHECK(s.events().size() == 3);
                                                                   CHECK(s.bookLines() == s.serverLines());
                                                               }};
    all[{St::Agreed, B::Changed, S::Deleted, M::Any}] = {[](MemorySync& s) {
                                                             const qint64 id = syncedPair(s);
                                                             s.calendar.erase(s.hrefOf("Bollo"));
                                                             s.edit(id, QDate(2026, 3, 20), 0, "Bollo auto");
                                                         },
                                                         [](MemorySync& s, const SyncReport&) {
                                                             CHECK(s.events().size() == 2);
                                                             CHECK(s.bookLines() == s.serverLines());
                                                         }};
    all[{St::Agreed, B::Changed, S::MovedOn, M::Any}] = {
        [](MemorySync& s) {
            monthlyTakenIn(s);
            const Event rent = s.events().front();
            s.edit(rent.id, rent.due, 0, "Affitto di casa");
        },
        [](MemorySync& s, const SyncReport& r) {
            CHECK(r.sent == 1);
            CHECK(s.calendar.resources().at("/cal/m.ics").body.contains("RRULE:FREQ=MONTHLY"));
        }};
    all[{St::Agreed, B::Deleted, S::AsAgreed, M::Any}] = {[](MemorySync& s) { s.remove(syncedPair(s)); },
                                                          [](MemorySync& s, const SyncReport& r) {
                                                              CHECK(r.deleted == 1);
                                                              CHECK(s.calendar.resources().size() == 1);
                                                          }};
    all[{St::Agreed, B::Deleted, S::Touched, M::Any}] = {
        [](MemorySync& s) {
            const qint64 id = syncedPair(s);
            touch(s, s.hrefOf("Bollo"));
            s.remove(id);
        },
        [](MemorySync& s, const SyncReport& r) { CHECK(r.received == 1 && s.events().size() == 2); }};
    all[{St::Agreed, B::Deleted, S::Changed, M::Any}] = {[](MemorySync& s) {
                                                             const qint64 id = syncedPair(s);
                                                             retext(s, s.hrefOf("Bollo"), "Bollo moto");
                                                             s.remove(id);
                                                         },
                                                         [](MemorySync& s, const SyncReport&) {
                                                             CHECK(s.bookLines() == s.serverLines());
                                                             CHECK(s.events().size() == 2);
                                                         }};
    all[{St::Agreed, B::Deleted, S::Deleted, M::Any}] = {[](MemorySync& s) {
                                                             const qint64 id = syncedPair(s);
                                                             s.calendar.erase(s.hrefOf("Bollo"));
                                                             s.remove(id);
                                                         },
                                                         [](MemorySync& s, const SyncReport&) {
                                                             CHECK(s.ledger().items().size() == 1);
                                                             CHECK(s.calendar.resources().size() == 1);
                                                         }};
    return all;
}

QString nameOf(const SyncDecision& row) {
    return QString::fromLatin1(row.why);
}

} // namespace

class TestSyncDecisions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "Europe/Rome"); }
    void table_hasOneRowForEachSide();
    void everyRow_isMetAndDoesWhatItSays_data();
    void everyRow_isMetAndDoesWhatItSays();

    void repeatingEventDueBeforeToday_isOneEventWithItsNextOccurrence_data();
    void repeatingEventDueBeforeToday_isOneEventWithItsNextOccurrence();
    void answerLostThenDeleted_staysDeleted_data();
    void answerLostThenDeleted_staysDeleted();
    void phoneTextWithBareComma_isNotOverwritten_data();
    void phoneTextWithBareComma_isNotOverwritten();
    void textWithSpacesAtBothEnds_survivesAPhoneChange();
    void editSent_setsStampsAndGrowsSequenceWithTheDate();
    void massDelete_isRefused_data();
    void massDelete_isRefused();
    void twoResourcesWithOneUid_settleWithOne_data();
    void twoResourcesWithOneUid_settleWithOne();
    void everyWriteRefused_isNoConflict();
    void agreedOnBeforeTheTokenIsKept_isDeletedWhenItGoes();
    void firstSyncOfALargeBook_writesAsItReads();
};

void TestSyncDecisions::table_hasOneRowForEachSide() {
    std::set<const SyncDecision*> used;
    for (const auto& [state, book, server] : everySide())
        for (bool same : {false, true}) {
            int found = 0;
            for (const SyncDecision& row : syncDecisions())
                if (row.state == state && row.book == book && row.server == server &&
                    (row.match == Match::Any || (row.match == Match::Same) == same)) {
                    ++found;
                    used.insert(&row);
                }
            QVERIFY2(found == 1, qPrintable(QStringLiteral("%1 rows for the sides %2/%3/%4")
                                                .arg(found)
                                                .arg(int(state))
                                                .arg(int(book))
                                                .arg(int(server))));
        }
    for (const SyncDecision& row : syncDecisions())
        QVERIFY2(used.contains(&row), row.why);
}

void TestSyncDecisions::everyRow_isMetAndDoesWhatItSays_data() {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < syncDecisions().size(); ++i)
        QTest::newRow(syncDecisions()[i].why) << int(i);
}

void TestSyncDecisions::everyRow_isMetAndDoesWhatItSays() {
    QFETCH(int, row);
    const SyncDecision& decision = syncDecisions()[std::size_t(row)];
    const std::map<Key, Case> all = cases();
    const auto found = all.find(keyOf(decision));
    QVERIFY2(found != all.end(), "no case for this row");
    MemorySync s(today);
    found->second.prepare(s);
    bool met = false;
    const auto observe = [&](const EventSides& sides, SyncAction action) {
        if (sides.state == decision.state && sides.book == decision.book && sides.server == decision.server &&
            action == decision.action)
            met = true;
    };
    const SyncReport report = syncCalendar(s.ledger(), s.calendar, {s.today, s.now(), false}, observe);
    QVERIFY2(met, qPrintable(nameOf(decision)));
    try {
        found->second.check(s, report);
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    // Whatever the row, the sides then settle and agree.
    QVERIFY(s.settle());
    QCOMPARE(s.bookLines(), s.serverLines());
}

void TestSyncDecisions::repeatingEventDueBeforeToday_isOneEventWithItsNextOccurrence_data() {
    QTest::addColumn<bool>("setUpAgain");
    QTest::newRow("set up again on the same calendar") << true;
    QTest::newRow("the first write's answer lost") << false;
}

void TestSyncDecisions::repeatingEventDueBeforeToday_isOneEventWithItsNextOccurrence() {
    QFETCH(bool, setUpAgain);
    MemorySync s(today);
    // Due before today and not moved on: the book is not opened every day.
    s.add(QDate(2026, 2, 20), 7, QStringLiteral("Pillola"));
    if (setUpAgain) {
        s.sync();
        const SyncAccountRecord account = *s.ledger().account();
        s.ledger().forgetAccount();
        s.ledger().setAccount(account);
    } else {
        s.calendar.failAt(1, Fault::LostReply);
        QVERIFY_THROWS_EXCEPTION(SyncFailure, s.sync());
    }
    const SyncReport report = s.sync();
    QCOMPARE(report.conflicts, QStringList());
    QCOMPARE(report.sent, 0);
    QCOMPARE(report.received, 0);
    QCOMPARE(s.events().size(), std::size_t(1));
    QCOMPARE(s.calendar.resources().size(), std::size_t(1));
    QCOMPARE(s.serverLines(), QStringList{MemorySync::line(QDate(2026, 3, 13), 7, QStringLiteral("Pillola"))});
    QCOMPARE(s.bookLines(), s.serverLines());
}

void TestSyncDecisions::answerLostThenDeleted_staysDeleted_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("inTheBook");
    QTest::newRow("an edit, deleted in the book") << true << true;
    QTest::newRow("an edit, deleted on the server") << true << false;
    QTest::newRow("a new event, deleted in the book") << false << true;
    QTest::newRow("a new event, deleted on the server") << false << false;
}

void TestSyncDecisions::answerLostThenDeleted_staysDeleted() {
    QFETCH(bool, edit);
    QFETCH(bool, inTheBook);
    MemorySync s(today);
    s.add(QDate(2026, 4, 1), 0, QStringLiteral("Altro"));
    qint64 id = 0;
    if (edit) {
        id = s.add(QDate(2026, 4, 20), 0, QStringLiteral("Bollo"));
        s.sync();
        s.edit(id, QDate(2026, 4, 21), 0, QStringLiteral("Bollo auto"));
    } else {
        s.sync();
        id = s.add(QDate(2026, 4, 20), 0, QStringLiteral("Bollo auto"));
    }
    // The write reaches the server; its answer does not reach the book.
    s.calendar.failAt(s.calendar.requests() + 1, Fault::LostReply);
    QVERIFY_THROWS_EXCEPTION(SyncFailure, s.sync());
    QCOMPARE(s.calendar.resources().size(), std::size_t(2));
    if (inTheBook)
        s.remove(id);
    else
        s.calendar.erase(s.hrefOf(QStringLiteral("Bollo auto")));
    s.sync();
    QVERIFY(s.settle());
    const QStringList left{MemorySync::line(QDate(2026, 4, 1), 0, QStringLiteral("Altro"))};
    QCOMPARE(s.bookLines(), left);
    QCOMPARE(s.serverLines(), left);
}

void TestSyncDecisions::phoneTextWithBareComma_isNotOverwritten_data() {
    QTest::addColumn<QByteArray>("summary");
    QTest::newRow("bare comma") << QByteArray("Dentista, ore 11");
    QTest::newRow("escaped comma") << QByteArray("Dentista\\, ore 11");
}

void TestSyncDecisions::phoneTextWithBareComma_isNotOverwritten() {
    QFETCH(QByteArray, summary);
    MemorySync s(today);
    s.calendar.write(QStringLiteral("/cal/d.ics"), phone(QStringLiteral("d"), QDate(2026, 4, 1), "Dentista"));
    s.add(QDate(2026, 5, 1), 0, QStringLiteral("Altro"));
    s.sync();
    retext(s, QStringLiteral("/cal/d.ics"), summary);
    for (const Event& e : s.events())
        if (e.text == u"Dentista")
            s.edit(e.id, QDate(2026, 4, 2), 0, e.text);
    const SyncReport report = s.sync();
    QCOMPARE(report.conflicts, QStringList{QStringLiteral("Dentista")});
    QVERIFY(s.settle());
    QVERIFY(s.bookLines().contains(MemorySync::line(QDate(2026, 4, 1), 0, QStringLiteral("Dentista, ore 11"))));
    QVERIFY(s.bookLines().contains(MemorySync::line(QDate(2026, 4, 2), 0, QStringLiteral("Dentista"))));
    QCOMPARE(s.serverLines(), s.bookLines());
}

void TestSyncDecisions::textWithSpacesAtBothEnds_survivesAPhoneChange() {
    MemorySync s(today);
    const QString text = QStringLiteral("   tre spazi davanti, due dietro  ");
    s.add(QDate(2026, 4, 1), 0, text);
    s.sync();
    touch(s, s.calendar.resources().begin()->first);
    const SyncReport report = s.sync();
    QCOMPARE(report.received, 0);
    QCOMPARE(s.events().front().text, text);
    QCOMPARE(s.serverLines(), s.bookLines());
    // And a text from the phone keeps its spaces too.
    retext(s, s.calendar.resources().begin()->first, "  dal telefono ");
    s.sync();
    QCOMPARE(s.events().front().text, QStringLiteral("  dal telefono "));
}

void TestSyncDecisions::editSent_setsStampsAndGrowsSequenceWithTheDate() {
    MemorySync s(today);
    const QByteArray meeting = "SEQUENCE:2\r\nLAST-MODIFIED:20260101T120000Z\r\nORGANIZER:mailto:capo@example.org\r\n"
                               "ATTENDEE;PARTSTAT=ACCEPTED:mailto:anna@example.org\r\n";
    s.calendar.write(QStringLiteral("/cal/r.ics"), phone(QStringLiteral("r"), QDate(2026, 4, 1), "Riunione", meeting));
    s.sync();
    const Event event = s.events().front();
    const auto sent = [&] {
        QByteArray body = s.calendar.resources().at(QStringLiteral("/cal/r.ics")).body;
        return body.replace("\r\n ", "");
    };
    const QByteArray stamp = "20260310T090000Z";
    s.edit(event.id, QDate(2026, 4, 1), 0, QStringLiteral("Riunione di reparto"));
    s.sync();
    QVERIFY2(sent().contains("SEQUENCE:2\r\n"), sent().constData());
    QVERIFY(sent().contains("DTSTAMP:" + stamp));
    QVERIFY(sent().contains("LAST-MODIFIED:" + stamp));
    QVERIFY(!sent().contains("LAST-MODIFIED:20260101T120000Z"));
    s.edit(event.id, QDate(2026, 4, 3), 0, QStringLiteral("Riunione di reparto"));
    s.sync();
    QVERIFY2(sent().contains("SEQUENCE:3\r\n"), sent().constData());
    QVERIFY(sent().contains("DTSTART;VALUE=DATE:20260403"));
    QVERIFY(sent().contains("ORGANIZER:mailto:capo@example.org"));
    QVERIFY(sent().contains("ATTENDEE;PARTSTAT=ACCEPTED:mailto:anna@example.org"));
    // An event born in the book counts its own revisions too.
    const qint64 own = s.add(QDate(2026, 5, 1), 0, QStringLiteral("Bollo"));
    s.sync();
    const QString href = s.hrefOf(QStringLiteral("Bollo"));
    for (const QDate day : {QDate(2026, 5, 2), QDate(2026, 5, 3)}) {
        s.edit(own, day, 0, QStringLiteral("Bollo"));
        s.sync();
    }
    QVERIFY(s.calendar.resources().at(href).body.contains("SEQUENCE:2\r\n"));
}

void TestSyncDecisions::massDelete_isRefused_data() {
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("percentDropped");
    QTest::newRow("a ten-event book, the server empty") << 10 << 100;
    QTest::newRow("a hundred events, 45 % dropped at each sync") << 100 << 45;
}

void TestSyncDecisions::massDelete_isRefused() {
    QFETCH(int, events);
    QFETCH(int, percentDropped);
    MemorySync s(today);
    for (int i = 0; i < events; ++i)
        s.add(QDate(2026, 4, 1).addDays(i), 0, QStringLiteral("Evento %1").arg(i));
    s.sync();
    bool refused = false;
    for (int round = 0; round < 8 && !refused; ++round) {
        std::vector<QString> hrefs;
        for (const auto& [href, resource] : s.calendar.resources())
            hrefs.push_back(href);
        const std::size_t drop = (hrefs.size() * std::size_t(percentDropped) + 99) / 100;
        for (std::size_t i = 0; i < drop; ++i)
            s.calendar.erase(hrefs[i]);
        try {
            s.sync();
        } catch (const SyncFailure& failure) {
            QCOMPARE(failure.reason(), SyncFailure::Reason::MassDelete);
            refused = true;
        }
        // Within a day, never more than half of the book goes without a question.
        QVERIFY2(s.events().size() * 2 >= std::size_t(events), qPrintable(QString::number(s.events().size())));
    }
    QVERIFY(refused);
    // The user says yes: the deletions go through, and later ones do not count them again.
    s.sync(true);
    QCOMPARE(s.bookLines(), s.serverLines());
    if (!s.calendar.resources().empty()) {
        s.calendar.erase(s.calendar.resources().begin()->first);
        s.sync();
    }
    QCOMPARE(s.bookLines(), s.serverLines());
}

void TestSyncDecisions::twoResourcesWithOneUid_settleWithOne_data() {
    QTest::addColumn<bool>("pairedFirst");
    QTest::newRow("both new: the first by path") << false;
    QTest::newRow("one already paired: that one") << true;
}

void TestSyncDecisions::twoResourcesWithOneUid_settleWithOne() {
    QFETCH(bool, pairedFirst);
    MemorySync s(today);
    s.calendar.write(QStringLiteral("/cal/z.ics"), phone(QStringLiteral("same"), QDate(2026, 4, 1), "Zeta"));
    if (pairedFirst)
        s.sync();
    s.calendar.write(QStringLiteral("/cal/a.ics"), phone(QStringLiteral("same"), QDate(2026, 4, 2), "Alfa"));
    s.sync();
    const QString kept = pairedFirst ? QStringLiteral("Zeta") : QStringLiteral("Alfa");
    const QString aside = pairedFirst ? QStringLiteral("/cal/a.ics") : QStringLiteral("/cal/z.ics");
    QCOMPARE(s.events().size(), std::size_t(1));
    QCOMPARE(s.events().front().text, kept);
    QCOMPARE(s.ledger().asideResources().size(), std::size_t(1));
    QCOMPARE(s.ledger().asideResources().front().href, aside);
    const int writes = s.calendar.writesAsked();
    for (int i = 0; i < 2; ++i) {
        const SyncReport again = s.sync();
        QCOMPARE(again.received, 0);
        QCOMPARE(again.sent, 0);
    }
    QCOMPARE(s.calendar.writesAsked(), writes);
    QCOMPARE(s.calendar.resources().size(), std::size_t(2));
}

void TestSyncDecisions::everyWriteRefused_isNoConflict() {
    MemorySync s(today);
    const qint64 id = s.add(QDate(2026, 4, 1), 0, QStringLiteral("Bollo"));
    s.sync();
    s.edit(id, QDate(2026, 4, 2), 0, QStringLiteral("Bollo auto"));
    s.calendar.failEveryWrite(Fault::PreconditionFailed);
    for (int i = 0; i < 2; ++i) {
        const SyncReport report = s.sync();
        QCOMPARE(report.conflicts, QStringList());
        QCOMPARE(report.sent, 0);
    }
    QCOMPARE(s.bookLines(), QStringList{MemorySync::line(QDate(2026, 4, 2), 0, QStringLiteral("Bollo auto"))});
    s.calendar.failEveryWrite(std::nullopt);
    QCOMPARE(s.sync().sent, 1);
    QCOMPARE(s.serverLines(), s.bookLines());
}

// A resource the book came to agree on from a listing of the changes since its token, in a sync that
// stopped before it kept the next token: a server that leaves out of its listings what was made and
// deleted since a token (Xandikos) never names its deletion, so the book takes it for deleted when a
// listing since that token no longer has it.
void TestSyncDecisions::agreedOnBeforeTheTokenIsKept_isDeletedWhenItGoes() {
    MemorySync s(today, {.syncCollection = true, .namesMadeAndDeleted = false});
    s.add(QDate(2026, 5, 1), 0, QStringLiteral("Resta"));
    s.sync();
    s.add(QDate(2026, 4, 1), 0, QStringLiteral("Bollo"));
    // Its first write arrives; the answer does not.
    s.calendar.failAt(s.calendar.requests() + 1, Fault::KillAfter);
    QVERIFY_THROWS_EXCEPTION(MemoryCalendar::Killed, s.sync());
    s.reopen();
    // Enough of the phone's changes for two fetches: the sync stops at the second, after it took
    // the book's own write for agreed and before it kept the listing's token.
    for (int i = 0; i < 250; ++i)
        s.calendar.write(
            QStringLiteral("/cal/phone-%1.ics").arg(i, 3, 10, QLatin1Char('0')),
            phone(QStringLiteral("phone-%1").arg(i), QDate(2026, 6, 1), "Telefono " + QByteArray::number(i)));
    s.calendar.failAt(s.calendar.requests() + 2, Fault::KillBefore);
    QVERIFY_THROWS_EXCEPTION(MemoryCalendar::Killed, s.sync());
    s.reopen();
    s.calendar.erase(s.hrefOf(QStringLiteral("Bollo")));
    QVERIFY(s.settle());
    QVERIFY(!s.bookLines().join(u'\n').contains(u"Bollo"));
    QCOMPARE(s.bookLines(), s.serverLines());
}

// The first sync of a book larger than a chunk: its first write goes before the whole book is noted,
// and a sync killed on the way leaves the rest to the next one.
void TestSyncDecisions::firstSyncOfALargeBook_writesAsItReads() {
    MemorySync s(today);
    const int events = 1000;
    for (int i = 0; i < events; ++i)
        s.add(today.addDays(i % 300), i % 3 ? 0 : 7, QStringLiteral("Evento %1").arg(i));
    int notedAtFirstWrite = -1;
    s.calendar.watch = [&](const MemoryCalendar::Request& request) {
        if (request.verb == "PUT" && notedAtFirstWrite < 0) {
            notedAtFirstWrite = 0;
            s.ledger().forEachItem([&](const SyncItem&) { ++notedAtFirstWrite; });
        }
    };
    s.calendar.failAt(600, Fault::KillAfter);
    QVERIFY_THROWS_EXCEPTION(MemoryCalendar::Killed, s.sync());
    QVERIFY2(notedAtFirstWrite > 0 && notedAtFirstWrite < events / 4, QByteArray::number(notedAtFirstWrite));
    s.calendar.watch = nullptr;
    s.reopen();
    QVERIFY(s.settle());
    QCOMPARE(int(s.calendar.resources().size()), events);
    QCOMPARE(s.serverLines(), s.bookLines());
}

QTEST_GUILESS_MAIN(TestSyncDecisions)
#include "test_sync_decisions.moc"
