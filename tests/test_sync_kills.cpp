// A sync killed at any moment loses nothing and doubles nothing: rounds of changes on both sides,
// each followed by a run of the tool's sync killed at a random moment, then one clean sync after
// which the book and the server hold the same events: every event's last version once, and every
// version of an event changed on both sides at once kept.
#include "store/event_store.h"
#include "store/sync_ledger.h"
#include "support/calendar_server.h"
#include "support/other_device.h"
#include "support/random_kills.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "sync/caldav_client.h"
#include "sync/calendar_mapping.h"
#include "sync/calendar_sync.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <map>

using namespace vant;
using namespace vant::test;

namespace {

// Far from the real today that the tool sees: nothing is due, nothing moves by itself.
const QDate firstDay(2031, 1, 1);

QByteArray serverEvent(const QString& uid, QDate day, qint64 interval, const QString& summary) {
    QByteArray rule;
    if (interval > 0)
        rule = "RRULE:FREQ=DAILY;INTERVAL=" + QByteArray::number(interval) + "\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid.toUtf8() +
           "\r\nDTSTAMP:20260101T120000Z\r\nDTSTART;VALUE=DATE:" + day.toString(u"yyyyMMdd").toUtf8() + "\r\n" + rule +
           "SUMMARY:" + summary.toUtf8() + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// One logical event: the versions of its text that either side wrote, each unique to it, and which
// of them the end must hold.
struct Logical {
    QString name;         // "E12": every version's text begins with it and a space
    QStringList mustHave; // its last version, or both versions written on each side at once
    bool touchable = true;
    bool deleted = false;
};

QString nameOf(const QString& text) {
    return text.section(u' ', 0, 0);
}

// Of the rows or resources that hold versions of an event, the one with the latest version: a
// version's text ends with the number of the round-wide counter that made it.
template <typename Thing>
const Thing* latest(const std::vector<Thing>& things, const QString& name, QString Thing::*text) {
    const Thing* found = nullptr;
    for (const Thing& thing : things)
        if (nameOf(thing.*text) == name &&
            (!found || (thing.*text).section(u'v', -1).toInt() > (found->*text).section(u'v', -1).toInt()))
            found = &thing;
    return found;
}

struct Resource {
    QString href;
    QByteArray etag;
    QString text;
};

// Every event of the calendar with its resource: the whole calendar in one GET, each event found
// by its UID, which names its resource here (the sync's and the device's alike).
std::vector<Resource> resources(OtherDevice& device, const QUrl& calendar) {
    std::map<QString, std::pair<QString, QByteArray>> byName;
    for (const auto& [href, etag] : device.list())
        byName.emplace(QUrl::fromPercentEncoding(href.section(u'/', -1).toUtf8()), std::pair(href, etag));
    std::vector<Resource> all;
    const QByteArray whole = device.get(calendar.path()).body;
    for (const auto& [event, component] : readCalendarFile(whole, firstDay).events) {
        const auto found = byName.find(event.uid + QStringLiteral(".ics"));
        if (found == byName.end())
            qFatal("no resource for %s", qPrintable(event.uid));
        all.push_back({found->second.first, found->second.second, event.text});
    }
    return all;
}

struct Row {
    Event event;
    QString text;
};

std::vector<Row> rows(const SyncLedger& ledger) {
    std::vector<Row> all;
    ledger.forEachEvent([&](const Event& event) { all.push_back({event, event.text}); });
    return all;
}

QStringList textsOf(const std::vector<Row>& rows) {
    QStringList texts;
    for (const Row& row : rows)
        texts << row.text;
    texts.sort();
    return texts;
}

QStringList textsOf(const std::vector<Resource>& resources) {
    QStringList texts;
    for (const Resource& resource : resources)
        texts << resource.text;
    texts.sort();
    return texts;
}

} // namespace

class TestSyncKills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedSyncs_loseNothingAndDoubleNothing();
};

void TestSyncKills::killedSyncs_loseNothingAndDoubleNothing() {
    QRandomGenerator random = killMoments();
    CalendarServer server(CalendarServer::Kind::Radicale);
    QVERIFY2(server.start(), qPrintable(server.log()));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    TestBook book;
    SyncLedger ledger;
    ledger.open(book.path(), TestBook::password);
    const QString calendar = server.calendarUrl().toString();
    ledger.setAccount({calendar, calendar, server.user(), server.calendarName(), {}, false});

    std::map<QString, Logical> events;
    int version = 0;
    auto newText = [&](const QString& name, char side) {
        return QStringLiteral("%1 %2v%3").arg(name).arg(QLatin1Char(side)).arg(++version);
    };
    auto addLogical = [&](const QString& text) { events[nameOf(text)] = Logical{nameOf(text), {text}}; };
    for (int i = 0; i < 60; ++i) {
        const QString text = newText(QStringLiteral("E%1").arg(i), 'b');
        book.add(firstDay.addDays(i), i % 3 == 0 ? 7 : 0, text);
        addLogical(text);
    }
    {
        ServerAccount account{server.calendarUrl(), server.user(), server.password(), {}, false};
        CalDavClient client(account);
        QCOMPARE(syncCalendar(ledger, client, {QDate::currentDate(), QDateTime::currentDateTimeUtc(), false}).sent, 60);
    }

    QProcessEnvironment environment = toolEnvironment();
    environment.insert(QStringLiteral("VANT_SYNC_PASSWORD"), server.password());
    const QStringList arguments{QStringLiteral("sync"), QStringLiteral("--db"), book.path()};
    auto startSync = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        process.start(toolBinaryPath, arguments);
        QVERIFY(process.waitForStarted());
    };

    EventStore store;
    store.open(book.path(), TestBook::password);
    const int wanted = killsWanted("VANT_SYNC_KILLS", 100);
    int kills = 0;
    qint64 runMilliseconds = 2000;
    for (int round = 0; kills < wanted; ++round) {
        QVERIFY2(round < wanted * 4, "the syncs end before they are killed");
        // Events to change this round, each on one side only, but for two changed on both.
        QStringList pool;
        for (const auto& [name, logical] : events)
            if (logical.touchable && !logical.deleted)
                pool << name;
        for (qsizetype i = pool.size() - 1; i > 0; --i)
            pool.swapItemsAt(i, random.bounded(int(i + 1)));
        const int bookEdits = 2 + random.bounded(9);
        const int serverEdits = 2 + random.bounded(9);
        QVERIFY(pool.size() > bookEdits + serverEdits + 6);

        // With no sync running, no write of the book may be refused.
        QStringList refused;
        const std::vector<Row> inBook = rows(ledger);
        const std::vector<Resource> onServer = resources(device, server.calendarUrl());
        auto editInBook = [&](const QString& name, bool takeItAway) {
            const Row* row = latest(inBook, name, &Row::text);
            if (!row)
                return QString();
            if (takeItAway) {
                if (!store.removeIfUnchanged(row->event))
                    refused << name;
                return QString();
            }
            Event changed = row->event;
            changed.text = newText(name, 'b');
            changed.due = changed.due.addDays(random.bounded(3));
            if (!store.updateIfUnchanged(row->event, changed)) {
                refused << name;
                return QString();
            }
            return changed.text;
        };
        auto editOnServer = [&](const QString& name, bool takeItAway) {
            const Resource* resource = latest(onServer, name, &Resource::text);
            if (!resource)
                return QString();
            if (takeItAway) {
                device.remove(resource->href, resource->etag);
                return QString();
            }
            const QString text = newText(name, 's');
            const QString uid = readCalendarResource(device.get(resource->href).body, firstDay)->uid;
            const OtherDevice::Answer put = device.put(
                resource->href, serverEvent(uid, firstDay.addDays(random.bounded(90)), 0, text), resource->etag);
            return put.status / 100 == 2 ? text : QString();
        };
        qsizetype next = 0;
        auto note = [&](const QString& name, const QString& text) {
            if (!text.isEmpty())
                events[name].mustHave = {text};
        };
        for (int i = 0; i < bookEdits; ++i, ++next)
            note(pool[next], editInBook(pool[next], false));
        for (int i = 0; i < serverEdits; ++i, ++next)
            note(pool[next], editOnServer(pool[next], false));
        for (int i = 0; i < 2; ++i, ++next) {
            // Changed on both sides at once: both versions stay, and the event is left alone after.
            Logical& both = events[pool[next]];
            const QString inTheBook = editInBook(both.name, false);
            const QString onTheServer = editOnServer(both.name, false);
            both.mustHave.clear();
            for (const QString& text : {inTheBook, onTheServer})
                if (!text.isEmpty())
                    both.mustHave << text;
            both.touchable = false;
        }
        for (bool inTheBook : {true, false}) {
            Logical& gone = events[pool[next++]];
            if (inTheBook)
                editInBook(gone.name, true);
            else
                editOnServer(gone.name, true);
            gone.deleted = true;
        }
        // As many new ones as were deleted or left alone, so that the pool keeps its size.
        for (int i = 0; i < 2; ++i) {
            const QString added = newText(QStringLiteral("N%1b%2").arg(round).arg(i), 'b');
            book.add(firstDay.addDays(random.bounded(90)), random.bounded(2) * 5, added);
            addLogical(added);
            const QString uid = QStringLiteral("phone-%1-%2").arg(round).arg(i);
            const QString phone = newText(QStringLiteral("N%1s%2").arg(round).arg(i), 's');
            device.put(uid + QStringLiteral(".ics"), serverEvent(uid, firstDay.addDays(random.bounded(90)), 0, phone));
            addLogical(phone);
        }

        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u' ')));

        QProcess sync;
        startSync(sync);
        QElapsedTimer timer;
        timer.start();
        if (sync.waitForFinished(int(random.bounded(runMilliseconds + runMilliseconds / 4)))) {
            // Ended before its moment: the next kills come earlier.
            runMilliseconds = qMax<qint64>(timer.elapsed(), 50);
            QVERIFY2(sync.exitCode() == 0, sync.readAllStandardError().constData());
        } else {
            sync.kill();
            sync.waitForFinished();
            ++kills;
        }
    }

    QProcess clean;
    startSync(clean);
    QVERIFY(clean.waitForFinished(120000));
    QVERIFY2(clean.exitCode() == 0, clean.readAllStandardError().constData());

    const QStringList inBook = textsOf(rows(ledger));
    const QStringList onServer = textsOf(resources(device, server.calendarUrl()));
    QCOMPARE(inBook, onServer);
    QSet<QString> seen;
    for (const QString& text : inBook) {
        QVERIFY2(!seen.contains(text), qPrintable(QStringLiteral("doubled: ") + text));
        seen.insert(text);
        QVERIFY2(events.count(nameOf(text)) == 1, qPrintable(QStringLiteral("unknown: ") + text));
    }
    for (const auto& [name, logical] : events)
        if (!logical.deleted)
            for (const QString& text : logical.mustHave)
                QVERIFY2(seen.contains(text), qPrintable(QStringLiteral("lost: ") + text));
    qInfo("%d kills, %lld events at the end", kills, qlonglong(inBook.size()));
}

QTEST_GUILESS_MAIN(TestSyncKills)
#include "test_sync_kills.moc"
