// A sync killed at any moment loses nothing, doubles nothing and brings nothing deleted back:
// rounds of changes on both sides, each followed by a run of the tool's sync killed at a random
// moment, then one clean sync after which the book and the server hold the same events: every
// event's last version once, every version of an event changed on both sides at once kept, and
// no version of an event deleted on one side. Some of the book's events repeat and are due before
// today, as in a book that is not opened every day.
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
#include <algorithm>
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
    // The versions deleted: none may come back.
    QStringList deletedTexts;
    // Deleted on the server while the book had not heard that its first write arrived: the book
    // cannot tell such a resource from one never made, and sends it again. Or deleted on the server
    // while the book's change of it was out without an answer: the book takes its change as handed
    // over and the deletion as the later, whether or not the change arrived.
    QStringList mayComeBack;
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

// Every event of the calendar with its resource: on Radicale the whole calendar in one GET, each
// event found by its UID, which names its resource here (the sync's and the device's alike); on
// Xandikos, which has no such GET, a GET of each.
std::vector<Resource> resources(OtherDevice& device, const QUrl& calendar, CalendarServer::Kind kind) {
    std::vector<Resource> all;
    if (kind == CalendarServer::Kind::Xandikos) {
        for (const auto& [href, etag] : device.list())
            all.push_back({href, etag, readCalendarResource(device.get(href).body, firstDay)->text});
        return all;
    }
    std::map<QString, std::pair<QString, QByteArray>> byName;
    for (const auto& [href, etag] : device.list())
        byName.emplace(QUrl::fromPercentEncoding(href.section(u'/', -1).toUtf8()), std::pair(href, etag));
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
    void killedSyncs_loseNothingDoubleNothingBringNothingBack_data();
    void killedSyncs_loseNothingDoubleNothingBringNothingBack();
};

void TestSyncKills::killedSyncs_loseNothingDoubleNothingBringNothingBack_data() {
    QTest::addColumn<CalendarServer::Kind>("kind");
    QTest::newRow("radicale") << CalendarServer::Kind::Radicale;
    QTest::newRow("xandikos") << CalendarServer::Kind::Xandikos;
}

void TestSyncKills::killedSyncs_loseNothingDoubleNothingBringNothingBack() {
    QFETCH(CalendarServer::Kind, kind);
    QRandomGenerator random = killMoments();
    CalendarServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.log()));
    OtherDevice device(server.calendarUrl(), server.user(), server.password());
    TestBook book;
    SyncLedger ledger;
    ledger.open(book.path(), TestBook::password);
    const QString calendar = server.calendarUrl().toString();
    ledger.setAccount({calendar, calendar, server.user(), server.calendarName(), {}, false});

    std::map<QString, Logical> events;
    int version = 0;
    // With VANT_KILL_TRACE set, each change and kill is printed.
    const bool tracing = qEnvironmentVariableIsSet("VANT_KILL_TRACE");
    auto trace = [&](const QString& what) {
        if (tracing)
            qInfo("%s", qPrintable(what));
    };
    auto newText = [&](const QString& name, char side) {
        return QStringLiteral("%1 %2v%3").arg(name).arg(QLatin1Char(side)).arg(++version);
    };
    auto addLogical = [&](const QString& text) {
        Logical logical;
        logical.name = nameOf(text);
        logical.mustHave = {text};
        events[logical.name] = logical;
    };
    // The tool's today is the real one.
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 60; ++i) {
        const QString text = newText(QStringLiteral("E%1").arg(i), 'b');
        if (i % 4 == 1)
            book.add(today.addDays(-3 - i), i % 8 == 1 ? 7 : 30, text);
        else
            book.add(firstDay.addDays(i), i % 3 == 0 ? 7 : 0, text);
        addLogical(text);
    }
    {
        ServerAccount account{server.calendarUrl(), server.user(), server.password(), {}, false};
        CalDavClient client(account);
        QCOMPARE(syncCalendar(ledger, client, {QDate::currentDate(), QDateTime::currentDateTimeUtc(), false}).sent, 60);
    }

    QProcessEnvironment environment = toolEnvironment();
    // Xandikos asks for none; the tool needs one to send.
    environment.insert(QStringLiteral("VANT_SYNC_PASSWORD"),
                       server.password().isEmpty() ? QStringLiteral("unused") : server.password());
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
        const std::vector<Resource> onServer = resources(device, server.calendarUrl(), kind);
        // A deletion on one side, and what of the event must stay: the other side's change that this
        // side has not seen, or nothing.
        auto editInBook = [&](const QString& name, bool takeItAway) {
            const Row* row = latest(inBook, name, &Row::text);
            if (!row)
                return QString();
            if (takeItAway) {
                trace(QStringLiteral("round %1: the book deletes %2").arg(round).arg(row->text));
                events[name].deletedTexts << row->text;
                const std::optional<SyncItem> state = ledger.itemOfEvent(row->event.id);
                const Resource* resource = latest(onServer, name, &Resource::text);
                if (!store.removeIfUnchanged(row->event))
                    refused << name;
                const bool phoneChanged = state && state->synced && resource && resource->text != state->synced->text &&
                                          (!state->pending || state->pending->text != resource->text);
                return phoneChanged ? resource->text : QString();
            }
            Event changed = row->event;
            changed.text = newText(name, 'b');
            trace(QStringLiteral("round %1: the book changes %2 to %3").arg(round).arg(row->text, changed.text));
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
                const Row* row = latest(inBook, name, &Row::text);
                const std::optional<SyncItem> state = row ? ledger.itemOfEvent(row->event.id) : std::nullopt;
                trace(QStringLiteral("round %1: the server deletes %2").arg(round).arg(resource->text));
                events[name].deletedTexts << resource->text;
                device.remove(resource->href, resource->etag);
                if (state && state->etag.isEmpty())
                    events[name].mayComeBack << resource->text;
                if (!state || !state->synced || row->text == state->synced->text || row->text == resource->text)
                    return QString();
                // Changed in the book since the sides agreed, and not on the server.
                if (state->pending && state->pending->text == row->text) {
                    events[name].mayComeBack << resource->text;
                    return QString();
                }
                return row->text;
            }
            const QString text = newText(name, 's');
            trace(QStringLiteral("round %1: the server changes %2 to %3").arg(round).arg(resource->text, text));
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
            const QString kept = inTheBook ? editInBook(gone.name, true) : editOnServer(gone.name, true);
            if (kept.isEmpty())
                gone.deleted = true;
            else
                gone.mustHave = {kept};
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
            trace(QStringLiteral("round %1: killed after %2 ms").arg(round).arg(timer.elapsed()));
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
    const QStringList onServer = textsOf(resources(device, server.calendarUrl(), kind));
    QStringList bookOnly;
    QStringList serverOnly;
    std::set_difference(inBook.begin(), inBook.end(), onServer.begin(), onServer.end(), std::back_inserter(bookOnly));
    std::set_difference(onServer.begin(), onServer.end(), inBook.begin(), inBook.end(), std::back_inserter(serverOnly));
    QVERIFY2(bookOnly.isEmpty() && serverOnly.isEmpty(),
             qPrintable(QStringLiteral("in the book only: %1; on the server only: %2")
                            .arg(bookOnly.join(u", "), serverOnly.join(u", "))));
    QSet<QString> seen;
    for (const QString& text : inBook) {
        QVERIFY2(!seen.contains(text), qPrintable(QStringLiteral("doubled: ") + text));
        seen.insert(text);
        QVERIFY2(events.count(nameOf(text)) == 1, qPrintable(QStringLiteral("unknown: ") + text));
    }
    int cameBack = 0;
    for (const auto& [name, logical] : events) {
        if (!logical.deleted)
            for (const QString& text : logical.mustHave)
                QVERIFY2(seen.contains(text), qPrintable(QStringLiteral("lost: ") + text));
        for (const QString& text : logical.deletedTexts) {
            QVERIFY2(!seen.contains(text) || logical.mayComeBack.contains(text),
                     qPrintable(QStringLiteral("deleted, and back: ") + text));
            cameBack += seen.contains(text) ? 1 : 0;
        }
    }
    qInfo("%d kills, %lld events at the end, %d sent again after a deletion the book could not know of", kills,
          qlonglong(inBook.size()), cameBack);
}

QTEST_GUILESS_MAIN(TestSyncKills)
#include "test_sync_kills.moc"
