// Seeded scenarios of a book and another client that share a calendar in memory: changes on both
// sides between syncs, and each sync tried with one fault at every request it makes, every try run
// to its end and checked. Whatever the faults, each last version of an event is on both sides
// (both, where the sides changed it at once, and the conflict said), nothing is doubled, nothing
// deleted comes back, and a sync with nothing changed sends nothing. A failing scenario prints its
// seed: VANT_SYNC_SEED=n replays it alone.
#include "support/memory_sync.h"
#include "sync/calendar_mapping.h"
#include "sync/sync_failure.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <map>

using namespace vant;
using namespace vant::test;
using Fault = MemoryCalendar::Fault;

namespace {

const QDate firstDay(2026, 3, 10);

// "E12.40" in every version's text: its event and a number that no other version has.
QString versionOf(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("E\\d+\\.\\d+"));
    return pattern.match(text).captured(0);
}

// What each side wrote of each event: every version after those it was made from. A deletion is a
// version too, with no text.
struct History {
    struct Version {
        QSet<QString> parents;
        bool deletion = false;
    };
    std::map<QString, Version> versions;
    int counter = 0;
    int events = 0;
    // The versions of resources the phone made with a UID already taken: left out of the checks
    // but that one of each pair is in the book.
    std::vector<std::pair<QString, QString>> duplicates;
    // Versions of the book whose write left without an answer and was not made: the phone, which
    // cannot tell, may have acted on them as handed over.
    std::map<QString, QSet<QString>> inDoubt;
    // Paths the book made without hearing back; a listing of the whole calendar cannot tell such
    // a resource deleted since from one never made, and sends it again.
    QSet<QString> unconfirmedNew;
    QSet<QString> mayComeBack;
    // Versions no side may touch again: one end of a pair, or a resource the phone touched.
    QSet<QString> frozen;
};

struct Counts {
    int scenarios = 0;
    int faults = 0;
    int syncs = 0;
};

class Scenario {
public:
    Scenario(quint32 seed, Counts& counts)
        : random_(seed)
        , seed_(seed)
        , counts_(counts)
        , world_(std::make_unique<MemorySync>(firstDay, optionsFor(random_))) {
        watch();
    }

    // The violations met, each with where; empty when every check held.
    QStringList run() {
        const bool large = seed_ % 20 == 19;
        const int bookEvents = large ? 150 + random_.bounded(150) : 2 + random_.bounded(10);
        for (int i = 0; i < bookEvents; ++i)
            bookAdd();
        for (int i = 0, n = large ? 40 : random_.bounded(6); i < n; ++i)
            phoneAdd();
        if (random_.bounded(3) == 0)
            phoneDuplicate();
        const int rounds = large ? 2 : 3 + random_.bounded(3);
        for (int round = 0; round < rounds && failures_.isEmpty(); ++round) {
            if (round > 0)
                changeBothSides();
            syncWithEveryFault(QStringLiteral("round %1").arg(round), large);
        }
        return failures_;
    }

private:
    static MemoryCalendar::Options optionsFor(QRandomGenerator& random) {
        MemoryCalendar::Options options;
        options.syncCollection = random.bounded(5) != 0;
        options.namesMadeAndDeleted = random.bounded(2) == 0;
        return options;
    }

    bool strictAboutNew() const {
        // Radicale's kind: a listing of the changes names a resource made and deleted since.
        return world_->calendar.options().syncCollection && world_->calendar.options().namesMadeAndDeleted;
    }

    void watch() {
        world_->calendar.watch = [this](const MemoryCalendar::Request& request) {
            if (tracing_)
                qInfo("%s %s made %d answered %d", request.verb.constData(), qPrintable(request.href), request.made,
                      request.answered);
            if (request.made) {
                history_.inDoubt.erase(request.href);
                if (request.isNew && !request.answered)
                    history_.unconfirmedNew.insert(request.href);
            } else if (!request.answered && request.verb == "PUT" && !request.isNew) {
                if (const std::optional<CalendarEvent> sent = readCalendarResource(request.body, world_->today))
                    history_.inDoubt[request.href].insert(versionOf(sent->text));
            }
        };
    }

    // A text for a new version, with what real texts hold: commas, semicolons, spaces at the ends.
    QString newText(const QString& event) {
        static const char* const decorations[] = {"", ", ore 11", "; sala 2", " e, poi; altro", "\nseconda riga"};
        QString text = QStringLiteral("%1.%2%3")
                           .arg(event)
                           .arg(++history_.counter)
                           .arg(QString::fromUtf8(decorations[random_.bounded(5)]));
        if (random_.bounded(4) == 0)
            text = QStringLiteral("  ") + text;
        if (random_.bounded(4) == 0)
            text += QStringLiteral(" ");
        return text;
    }

    // The SUMMARY a phone writes of a text: its commas and semicolons bare or escaped, as programs do.
    QByteArray summaryOf(const QString& text) {
        const bool bare = random_.bounded(2) == 0;
        QByteArray summary;
        for (const char c : text.toUtf8()) {
            if (c == '\\')
                summary += "\\\\";
            else if (c == '\n')
                summary += "\\n";
            else if ((c == ',' || c == ';') && !bare)
                summary += QByteArray("\\") + c;
            else
                summary += c;
        }
        return summary;
    }

    void add(const QString& version, QSet<QString> parents, bool deletion = false) {
        if (tracing_)
            qInfo("%s %s from %s", deletion ? "delete" : "version", qPrintable(version),
                  qPrintable(QStringList(parents.begin(), parents.end()).join(u' ')));
        history_.versions[version] = {std::move(parents), deletion};
    }

    QString newEvent() { return QStringLiteral("E%1").arg(++history_.events); }

    void bookAdd() {
        const QString text = newText(newEvent());
        static const int intervals[] = {0, 0, 0, 7, 14, 30};
        const QDate due = world_->today.addDays(random_.bounded(-40, 60));
        world_->add(due, intervals[random_.bounded(6)], text);
        add(versionOf(text), {});
    }

    // The phone's rules: none, in days, weekly, and one the book cannot hold.
    QByteArray phoneBody(const QString& uid, const QString& text) {
        const QDate start = world_->today.addDays(random_.bounded(-60, 60));
        switch (random_.bounded(5)) {
        case 0:
            return MemorySync::phoneEvent(uid, start, 3, summaryOf(text));
        case 1:
            return MemorySync::phoneEvent(uid, start, 0, summaryOf(text), "RRULE:FREQ=WEEKLY\r\n");
        case 2:
            return MemorySync::phoneEvent(uid, start, 0, summaryOf(text), "RRULE:FREQ=MONTHLY\r\n");
        default:
            return MemorySync::phoneEvent(uid, start, 0, summaryOf(text));
        }
    }

    void phoneAdd() {
        const QString event = newEvent();
        const QString text = newText(event);
        const QString uid = QStringLiteral("phone-") + event;
        world_->calendar.write(world_->calendar.path() + uid + QStringLiteral(".ics"), phoneBody(uid, text));
        add(versionOf(text), {});
    }

    void phoneDuplicate() {
        const QString event = newEvent();
        const QString first = newText(event);
        const QString second = newText(event);
        const QString uid = QStringLiteral("twice-") + event;
        world_->calendar.write(world_->calendar.path() + uid + QStringLiteral("-a.ics"), phoneBody(uid, first));
        world_->calendar.write(world_->calendar.path() + uid + QStringLiteral("-b.ics"), phoneBody(uid, second));
        history_.duplicates.emplace_back(versionOf(first), versionOf(second));
        history_.frozen << versionOf(first) << versionOf(second);
    }

    // The version a resource holds, and its text and UID.
    struct Held {
        QString href;
        QString version;
        QString uid;
    };
    std::vector<Held> onServer() const {
        std::vector<Held> held;
        for (const auto& [href, resource] : world_->calendar.resources())
            if (const std::optional<CalendarEvent> event = readCalendarResource(resource.body, world_->today))
                held.push_back({href, versionOf(event->text), event->uid});
        return held;
    }

    void changeBothSides() {
        if (random_.bounded(3) == 0) {
            world_->today = world_->today.addDays(random_.bounded(1, 9));
            // The program started on the day: its roll-forward.
            if (random_.bounded(2) == 0)
                world_->store.rollForward(world_->today);
        }
        QSet<QString> touched;
        std::vector<Event> rows = world_->events();
        for (int i = 0, n = random_.bounded(4); i < n && !rows.empty(); ++i) {
            const Event row = rows[std::size_t(random_.bounded(int(rows.size())))];
            const QString version = versionOf(row.text);
            if (history_.frozen.contains(version) || touched.contains(version))
                continue;
            touched << version;
            if (random_.bounded(4) == 0) {
                if (tracing_)
                    qInfo("book deletes %s", qPrintable(version));
                if (world_->store.removeIfUnchanged(row))
                    add(QStringLiteral("#%1").arg(++history_.counter), {version}, true);
                continue;
            }
            Event changed = row;
            changed.text = newText(version.section(u'.', 0, 0));
            if (!world_->store.followsCalendarRule(row.id)) {
                changed.due = row.due.addDays(random_.bounded(-3, 4));
                if (random_.bounded(3) == 0)
                    changed.repeatDays = random_.bounded(3) * 7;
            }
            if (world_->store.updateIfUnchanged(row, changed))
                add(versionOf(changed.text), {version});
        }
        for (int i = 0, n = random_.bounded(3); i < n; ++i)
            bookAdd();

        std::vector<Held> held = onServer();
        for (int i = 0, n = random_.bounded(4); i < n && !held.empty(); ++i) {
            const Held resource = held[std::size_t(random_.bounded(int(held.size())))];
            if (history_.frozen.contains(resource.version) || touched.contains(resource.version))
                continue;
            touched << resource.version;
            QSet<QString> parents{resource.version};
            for (const QString& doubt : history_.inDoubt[resource.href])
                parents << doubt;
            switch (random_.bounded(4)) {
            case 0:
                if (tracing_)
                    qInfo("phone deletes %s", qPrintable(resource.version));
                world_->calendar.erase(resource.href);
                add(QStringLiteral("#%1").arg(++history_.counter), parents, true);
                if (history_.unconfirmedNew.contains(resource.href) && !strictAboutNew())
                    history_.mayComeBack << resource.version;
                break;
            case 1: {
                // What the book does not show: the sides settle it before either may touch it again.
                QByteArray body = world_->calendar.resources().at(resource.href).body;
                body.replace("END:VEVENT", "DESCRIPTION:nota del telefono\r\nEND:VEVENT");
                world_->calendar.write(resource.href, body);
                history_.frozen << resource.version;
                break;
            }
            default: {
                const QString text = newText(resource.version.section(u'.', 0, 0));
                world_->calendar.write(resource.href, phoneBody(resource.uid, text));
                add(versionOf(text), parents);
                break;
            }
            }
        }
        for (int i = 0, n = random_.bounded(3); i < n; ++i)
            phoneAdd();
    }

    struct Saved {
        MemorySync::Snapshot world;
        History history;
        QDate today;
    };
    Saved save() { return {world_->snapshot(), history_, world_->today}; }
    void restore(const Saved& saved) {
        world_->restore(saved.world);
        history_ = saved.history;
        world_->today = saved.today;
        watch();
    }

    // One sync, as a program runs it: killed, it is started again on the book.
    void syncOnce(bool allowMassDelete) {
        ++counts_.syncs;
        try {
            world_->sync(allowMassDelete);
            history_.inDoubt.clear();
            history_.unconfirmedNew.clear();
        } catch (const SyncFailure&) {
        } catch (const MemoryCalendar::Killed&) {
            world_->reopen();
        }
    }

    void syncWithEveryFault(const QString& where, bool large) {
        const Saved before = save();
        const int first = world_->calendar.requests();
        syncOnce(false);
        const std::vector<bool> writes(world_->calendar.writeRequests().begin() + first,
                                       world_->calendar.writeRequests().end());
        std::vector<int> points(writes.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i] = int(i);
        // Of a large book's many requests, a few at random.
        while (large && points.size() > 4)
            points.erase(points.begin() + random_.bounded(int(points.size())));
        for (const int point : points) {
            std::vector<Fault> faults{Fault::ServerError, Fault::LostReply, Fault::CutAnswer, Fault::KillBefore,
                                      Fault::KillAfter};
            if (writes[std::size_t(point)])
                faults.insert(faults.end(), {Fault::PreconditionFailed, Fault::NotFound});
            for (const Fault fault : faults) {
                restore(before);
                if (tracing_)
                    qInfo("fault %d at request %d", int(fault), point);
                world_->calendar.failAt(first + point, fault);
                ++counts_.faults;
                syncOnce(false);
                check(QStringLiteral("seed %1, %2, fault %3 at request %4")
                          .arg(seed_)
                          .arg(where)
                          .arg(int(fault))
                          .arg(point));
                if (!failures_.isEmpty())
                    return;
            }
        }
        restore(before);
        syncOnce(false);
        check(QStringLiteral("seed %1, %2, no fault").arg(seed_).arg(where));
    }

    void fail(const QString& where, const QString& what) {
        failures_ << where + QStringLiteral(": ") + what;
        if (tracing_) {
            for (const Event& row : world_->events())
                qInfo("book: %s %lld «%s»", qPrintable(row.due.toString(Qt::ISODate)), row.repeatDays,
                      qPrintable(row.text));
            for (const auto& [href, resource] : world_->calendar.resources())
                qInfo("server %s:\n%s", qPrintable(href), resource.body.constData());
        }
    }

    void check(const QString& where) {
        ++counts_.scenarios;
        // Run to its end: a user who is asked about a mass deletion says yes. The last sync is one
        // with nothing changed, which must send nothing.
        bool settled = false;
        for (int i = 0; i < 6 && !settled; ++i) {
            const int writes = world_->calendar.writesAsked();
            ++counts_.syncs;
            const SyncReport report = world_->sync(true);
            history_.inDoubt.clear();
            history_.unconfirmedNew.clear();
            settled = world_->calendar.writesAsked() == writes && report.received == 0 && report.deleted == 0 &&
                      report.conflicts.isEmpty();
        }
        if (!settled)
            return fail(where, QStringLiteral("the syncs do not settle: each sends or takes in something"));

        QSet<QString> aside;
        for (const AsideResource& resource : world_->ledger().asideResources())
            aside << resource.href;
        std::map<QString, const CalendarEvent*> serverByVersion;
        std::vector<CalendarEvent> serverEvents;
        QStringList serverTexts;
        for (const auto& [href, resource] : world_->calendar.resources())
            if (!aside.contains(href))
                if (std::optional<CalendarEvent> event = readCalendarResource(resource.body, world_->today))
                    serverEvents.push_back(std::move(*event));
        for (const CalendarEvent& event : serverEvents) {
            if (serverByVersion.contains(versionOf(event.text)))
                return fail(where, QStringLiteral("doubled on the server: ") + event.text);
            serverByVersion[versionOf(event.text)] = &event;
            serverTexts << event.text;
        }
        QStringList bookTexts;
        QSet<QString> present;
        for (const Event& row : world_->events()) {
            const QString version = versionOf(row.text);
            if (present.contains(version))
                return fail(where, QStringLiteral("doubled in the book: ") + row.text);
            present << version;
            bookTexts << row.text;
            const auto there = serverByVersion.find(version);
            if (there == serverByVersion.end())
                return fail(where, QStringLiteral("in the book only: ") + row.text);
            const CalendarEvent& server = *there->second;
            if (server.text != row.text)
                return fail(where, QStringLiteral("texts differ: «%1» «%2»").arg(row.text, server.text));
            if (server.rule != CalendarEvent::Rule::Other) {
                QDate next = row.due;
                if (row.repeatDays > 0 && next < world_->today)
                    next = next.addDays((next.daysTo(world_->today) + row.repeatDays - 1) / row.repeatDays *
                                        row.repeatDays);
                if (next != server.due || row.repeatDays != server.repeatDays)
                    return fail(where, QStringLiteral("dates differ: ") + row.text);
            }
        }
        if (bookTexts.size() != serverTexts.size())
            return fail(where, QStringLiteral("on the server only: %1").arg(serverTexts.size() - bookTexts.size()));

        QSet<QString> reported;
        for (const SyncConflict& conflict : world_->ledger().conflicts())
            reported << versionOf(conflict.text);
        QSet<QString> hasChildren;
        for (const auto& [version, made] : history_.versions)
            for (const QString& parent : made.parents)
                hasChildren << parent;
        QSet<QString> twice;
        for (const auto& [one, other] : history_.duplicates) {
            twice << one << other;
            if (present.contains(one) == present.contains(other))
                return fail(where, QStringLiteral("a UID held twice is not in the book once: ") + one);
        }
        for (const auto& [version, made] : history_.versions) {
            if (made.deletion || twice.contains(version))
                continue;
            const bool last = !hasChildren.contains(version);
            if (last && !present.contains(version))
                return fail(where, QStringLiteral("lost: ") + version);
            if (!last && present.contains(version) && !reported.contains(version) &&
                !history_.mayComeBack.contains(version))
                return fail(where, QStringLiteral("an older version or a deleted one is back: ") + version);
        }
    }

    // With VANT_SYNC_TRACE set, what each side does is printed.
    const bool tracing_ = qEnvironmentVariableIsSet("VANT_SYNC_TRACE");
    QRandomGenerator random_;
    quint32 seed_;
    Counts& counts_;
    std::unique_ptr<MemorySync> world_;
    History history_;
    QStringList failures_;
};

} // namespace

class TestSyncModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "Europe/Rome"); }
    void seededScenarios_keepEveryVersionThroughEveryFault();
};

void TestSyncModel::seededScenarios_keepEveryVersionThroughEveryFault() {
    bool one = false;
    const quint32 only = qEnvironmentVariable("VANT_SYNC_SEED").toUInt(&one);
    const int seeds = one ? 1
                      : qEnvironmentVariableIntValue("VANT_SYNC_SCENARIOS") > 0
                          ? qEnvironmentVariableIntValue("VANT_SYNC_SCENARIOS")
                          : 20;
    Counts counts;
    QElapsedTimer timer;
    timer.start();
    QStringList failures;
    for (int i = 0; i < seeds && failures.isEmpty(); ++i)
        failures = Scenario(one ? only : quint32(i + 1), counts).run();
    qInfo("%d seeds: %d scenarios, %d faults injected, %d syncs, %d violations, %lld ms", seeds, counts.scenarios,
          counts.faults, counts.syncs, int(failures.size()), qlonglong(timer.elapsed()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestSyncModel)
#include "test_sync_model.moc"
