// vant-sync-bench: `vant-db sync` against a real Radicale on 127.0.0.1, each figure beside its
// measure taken in the same run: vdirsyncer uploading the same events, a bare loop of the same PUTs,
// one bare sync-collection REPORT plus the book's key derivation, and the peak memory of a first sync
// of a large calendar. A plain program rather than a Google Benchmark: every upload needs a fresh
// empty calendar and runs once, and the figures are ratios between processes of one run.
#include "bare_dav_client.h"
#include "book_generator.h"
#include "core/error.h"
#include "core/event.h"
#include "measured_process.h"
#include "store/event_store.h"
#include "store/sync_ledger.h"
#include "support/calendar_server.h"
#include "sync/calendar_mapping.h"
#include "vdirsyncer_peer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

using namespace vant;
using namespace vant::bench;

namespace {

const QString user = QStringLiteral("alice");
const QString serverPassword = QStringLiteral("bench-secret");
constexpr int repeats = 3;
// The sync with nothing changed and its yardsticks are a few hundred milliseconds each, and
// Radicale's answer varies by tens of them from one to the next: more of them, taken in turn.
constexpr int unchangedRepeats = 9;

[[noreturn]] void fail(const QString& what) {
    throw Error(ErrorNumber::internal, what);
}

void progress(const QString& text) {
    std::fprintf(stderr, "[%s] %s\n", qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))),
                 qPrintable(text));
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 ownCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) { return qint64(t.tv_sec) * 1'000'000'000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

double mb(qint64 kb) {
    return double(kb) / 1024.0;
}

const char* verdict(bool met) {
    return met ? "met" : "**missed**";
}

// vant-db run as a user runs it on a book, with both passwords from the environment and no
// session bus, so that no keyring is reached.
class Tool {
public:
    explicit Tool(const QString& program)
        : program_(program) {
        if (!home_.isValid())
            fail(QStringLiteral("no temporary folder"));
    }

    // Runs the first sync of each upload under `perf record --call-graph=dwarf -o FILE` (the file per count), and one
    // more sync with nothing changed, untimed, into FILE-N-unchanged.
    void setProfile(const QString& file) { profile_ = file; }
    QString profile() const { return profile_; }

    ProcessRun run(const QStringList& arguments, const QString& book, const QString& profile = {}) const {
        QStringList all = arguments + QStringList{QStringLiteral("--db"), book};
        QString program = program_;
        if (!profile.isEmpty()) {
            all.prepend(program_);
            all = QStringList{QStringLiteral("record"), QStringLiteral("--call-graph=dwarf"), QStringLiteral("-o"),
                              profile, QStringLiteral("--")} +
                  all;
            program = QStringLiteral("/usr/bin/perf");
        }
        return runMeasured(program, all,
                           {QStringLiteral("VANT_DB_PASSWORD=") + benchPassword,
                            QStringLiteral("VANT_SYNC_PASSWORD=") + serverPassword,
                            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + home_.filePath("no-bus"),
                            QStringLiteral("XDG_CONFIG_HOME=") + home_.filePath("config")});
    }
    ProcessRun setUp(const QUrl& calendar, const QString& book) const {
        return checked(
            run({QStringLiteral("sync"), QStringLiteral("setup"), calendar.toString(), QStringLiteral("--user"), user},
                book),
            "sync setup");
    }
    // A sync that must say `expected` in its line. Without a time limit: Radicale reads a large
    // calendar for longer than the default allows.
    ProcessRun sync(const QString& book, const QString& expected, const QString& profile = {}) const {
        const ProcessRun done = checked(
            run({QStringLiteral("sync"), QStringLiteral("--timeout"), QStringLiteral("0")}, book, profile), "sync");
        if (!QString::fromUtf8(done.out).contains(expected))
            fail(QStringLiteral("the sync said %1, not %2").arg(QString::fromUtf8(done.out).trimmed(), expected));
        return done;
    }

private:
    static ProcessRun checked(ProcessRun done, const char* what) {
        if (done.exitCode != 0)
            fail(QStringLiteral("vant-db %1 failed (%2): %3")
                     .arg(QLatin1String(what))
                     .arg(done.exitCode)
                     .arg(QString::fromUtf8(done.err)));
        return done;
    }

    QString program_;
    QString profile_;
    QTemporaryDir home_;
};

// A Radicale with the calendars named, each empty.
class Server {
public:
    explicit Server(const std::function<void(const QString&)>& seed = {})
        : radicale_(test::CalendarServer::Kind::Radicale, user, serverPassword) {
        if (seed)
            seed(radicale_.storagePath() + QStringLiteral("/collection-root/") + user);
        if (!radicale_.start())
            fail(QStringLiteral("Radicale did not start: %1").arg(radicale_.log()));
        dav_ = std::make_unique<BareDavClient>(radicale_.rootUrl(), user, serverPassword);
    }

    BareDavClient& dav() { return *dav_; }
    QString calendar(const QString& name) {
        const QString path = QStringLiteral("/%1/%2/").arg(user, name);
        if (const int status = dav_->makeCalendar(path); status != 201)
            fail(QStringLiteral("MKCALENDAR %1: %2").arg(path).arg(status));
        return path;
    }
    QUrl url(const QString& path) const { return radicale_.url(path); }
    void expectMembers(const QString& path, qint64 count) {
        const qint64 listed = dav_->countMembers(path);
        if (listed != count)
            fail(QStringLiteral("%1 holds %2 resources, not %3").arg(path).arg(listed).arg(count));
    }

private:
    test::CalendarServer radicale_;
    std::unique_ptr<BareDavClient> dav_;
};

// A resource as the book sent it: the last segment of its path, and its body.
struct SentResource {
    QString name;
    QByteArray body;
};

// What the first sync sent, rebuilt from the book's sync state as the sync builds it.
std::vector<SentResource> resourcesOf(const QString& book, QByteArray* token) {
    SyncLedger ledger;
    ledger.open(book, benchPassword, {.access = OpenOptions::Access::ReadOnly});
    std::map<qint64, Event> events;
    ledger.forEachEvent([&](const Event& event) { events.emplace(event.id, event); });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<SentResource> sent;
    for (const SyncItem& item : ledger.items()) {
        const auto event = item.eventId ? events.find(*item.eventId) : events.end();
        if (event == events.end() || item.href.isEmpty())
            fail(QStringLiteral("the book has a sync state of no event: %1").arg(item.uid));
        const Event& e = event->second;
        sent.push_back({item.href.section(u'/', -1), newCalendarResource(item.uid, e.due, e.repeatDays, e.text, now)});
    }
    *token = ledger.progress().syncToken;
    return sent;
}

QString copyOf(const QString& book, const QTemporaryDir& folder, const QString& name) {
    const QString copy = folder.filePath(name);
    if (!QFile::copy(book, copy))
        fail(QStringLiteral("cannot copy %1").arg(book));
    return copy;
}

struct UploadFigures {
    qint64 events = 0;
    ProcessRun first;
    ProcessRun vdirsyncer;
    qint64 bareLoopNs = 0;
    qint64 bareLoopCpuNs = 0;   // of this whole process, which does nothing else meanwhile
    qint64 socketLoopCpuNs = 0; // the same PUTs written by hand on a socket
    double unchangedWallMs = 0;
    double reportMs = 0;
    double keyMs = 0;
    double currentWallMs = 0; // a sync whose token lists nothing
};

void measureNothingChanged(const Tool& tool, Server& server, const QString& vantCalendar, const QByteArray& token,
                           const std::vector<QString>& afterFirst, const QString& profiledCopy, const QString& book,
                           const QTemporaryDir& copies, UploadFigures& figures);

// With nothingChangedOnly, the upload's yardsticks (the bare loops, vdirsyncer) are left out.
UploadFigures measureUploads(const Tool& tool, qint64 count, bool nothingChangedOnly) {
    UploadFigures figures;
    figures.events = count;
    progress(QStringLiteral("%1 events: book and server").arg(count));
    const WorkingCopy book(cachedBook(count));
    Server server;
    const QString vantCalendar = server.calendar(QStringLiteral("vant"));
    const QString peerCalendar = server.calendar(QStringLiteral("vdirsyncer"));
    const QString bareCalendar = server.calendar(QStringLiteral("bare"));
    const QString socketCalendar = server.calendar(QStringLiteral("socket"));

    tool.setUp(server.url(vantCalendar), book.path());
    progress(QStringLiteral("%1 events: vant-db sync").arg(count));
    figures.first = tool.sync(book.path(), QStringLiteral("%1 inviati").arg(count),
                              tool.profile().isEmpty() ? QString() : tool.profile() + u'-' + QString::number(count));
    progress(QStringLiteral("%1 events: what it sent").arg(count));
    QByteArray token;
    const std::vector<SentResource> sent = resourcesOf(book.path(), &token);
    if (qint64(sent.size()) != count)
        fail(QStringLiteral("the book synced %1 events, not %2").arg(sent.size()).arg(count));
    QTemporaryDir copies;
    std::vector<QString> afterFirst;
    for (int i = 0; i < unchangedRepeats; ++i)
        afterFirst.push_back(copyOf(book.path(), copies, QStringLiteral("after-first-%1.mdb").arg(i)));
    const QString profiledCopy = copyOf(book.path(), copies, QStringLiteral("after-first-profiled.mdb"));

    QElapsedTimer timer;
    if (nothingChangedOnly) {
        server.expectMembers(vantCalendar, count);
        measureNothingChanged(tool, server, vantCalendar, token, afterFirst, profiledCopy, book.path(), copies,
                              figures);
        return figures;
    }
    progress(QStringLiteral("%1 events: bare loop of PUTs").arg(count));
    const qint64 cpuBefore = ownCpuNs();
    timer.start();
    for (const SentResource& resource : sent)
        if (const int status = server.dav().putNew(bareCalendar + resource.name, resource.body);
            status != 201 && status != 204)
            fail(QStringLiteral("PUT %1: %2").arg(resource.name).arg(status));
    figures.bareLoopNs = timer.nsecsElapsed();
    figures.bareLoopCpuNs = ownCpuNs() - cpuBefore;

    progress(QStringLiteral("%1 events: the same PUTs on a bare socket").arg(count));
    const qint64 socketCpuBefore = ownCpuNs();
    for (const SentResource& resource : sent)
        if (const int status = server.dav().putNewOverSocket(socketCalendar + resource.name, resource.body);
            status != 201 && status != 204)
            fail(QStringLiteral("PUT %1 over a socket: %2").arg(resource.name).arg(status));
    figures.socketLoopCpuNs = ownCpuNs() - socketCpuBefore;

    progress(QStringLiteral("%1 events: vdirsyncer").arg(count));
    VdirsyncerPeer peer(server.url(peerCalendar), user, serverPassword);
    for (std::size_t i = 0; i < sent.size(); ++i)
        write(QDir(peer.folder()).filePath(QStringLiteral("%1.ics").arg(i)), sent[i].body);
    if (const ProcessRun discovered = peer.discover(); discovered.exitCode != 0)
        fail(QStringLiteral("vdirsyncer discover: %1").arg(QString::fromUtf8(discovered.err)));
    figures.vdirsyncer = peer.sync();
    if (figures.vdirsyncer.exitCode != 0)
        fail(QStringLiteral("vdirsyncer sync: %1").arg(QString::fromUtf8(figures.vdirsyncer.err)));
    for (const QString& calendar : {vantCalendar, peerCalendar, bareCalendar, socketCalendar})
        server.expectMembers(calendar, count);
    measureNothingChanged(tool, server, vantCalendar, token, afterFirst, profiledCopy, book.path(), copies, figures);
    return figures;
}

// The syncs with nothing changed on copies of the book as the first sync left it, and their yardsticks.
void measureNothingChanged(const Tool& tool, Server& server, const QString& vantCalendar, const QByteArray& token,
                           const std::vector<QString>& afterFirst, const QString& profiledCopy, const QString& book,
                           const QTemporaryDir& copies, UploadFigures& figures) {
    const qint64 count = figures.events;
    progress(QStringLiteral("%1 events: syncs with nothing changed").arg(count));
    QElapsedTimer timer;
    std::vector<double> walls, reports, keys;
    const QString keyCopy = copyOf(book, copies, QStringLiteral("key.mdb"));
    // Each sync beside its yardsticks, so that all three meet the server and the machine alike.
    for (const QString& copy : afterFirst) {
        walls.push_back(tool.sync(copy, QStringLiteral("0 inviati, 0 ricevuti, 0 eliminati")).wallMs());
        timer.restart();
        if (const int status = server.dav().syncCollection(vantCalendar, token); status != 207)
            fail(QStringLiteral("REPORT sync-collection: %1").arg(status));
        reports.push_back(ms(timer.nsecsElapsed()));
        EventStore store;
        timer.restart();
        store.open(keyCopy, benchPassword);
        keys.push_back(ms(timer.nsecsElapsed()));
    }
    figures.unchangedWallMs = median(walls);
    figures.reportMs = median(reports);
    figures.keyMs = median(keys);
    figures.currentWallMs = tool.sync(afterFirst.front(), QStringLiteral("0 inviati, 0 ricevuti")).wallMs();
    if (!tool.profile().isEmpty())
        tool.sync(profiledCopy, QStringLiteral("0 inviati, 0 ricevuti, 0 eliminati"),
                  tool.profile() + u'-' + QString::number(count) + QStringLiteral("-unchanged"));
}

struct LargeFigures {
    qint64 events = 0;
    double seedMs = 0;
    ProcessRun setup;
    ProcessRun sync;
    double listMs = 0;
};

// A calendar of another device, written straight into Radicale's storage before it starts.
void seedCalendar(const QString& home, qint64 count) {
    const QString folder = home + QStringLiteral("/large");
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot make %1").arg(folder));
    write(folder + QStringLiteral("/.Radicale.props"), R"({"tag": "VCALENDAR"})");
    Random random(count);
    const QDateTime stamp(benchToday, QTime(8, 0), Qt::UTC);
    for (qint64 i = 0; i < count; ++i) {
        const QString name = QStringLiteral("large-%1").arg(i, 6, 10, QLatin1Char('0'));
        const qint64 repeat = random.chance(33) ? random.between(1, 365) : 0;
        const QDate due = benchToday.addDays(random.between(-7305, 7305));
        write(folder + u'/' + name + QStringLiteral(".ics"),
              newCalendarResource(name + QStringLiteral("@bench.invalid"), due, repeat, eventText(random), stamp));
    }
}

LargeFigures measureLarge(const Tool& tool, qint64 count) {
    LargeFigures figures;
    figures.events = count;
    progress(QStringLiteral("%1 events on the server: seeding").arg(count));
    QElapsedTimer timer;
    timer.start();
    Server server([&](const QString& home) { seedCalendar(home, count); });
    figures.seedMs = ms(timer.nsecsElapsed());
    const QString calendar = QStringLiteral("/%1/large/").arg(user);
    // Radicale reads every new resource once, which takes longer than the client waits for a
    // first byte: a listing comes first, also to see that it has them all. Not by PROPFIND: for
    // Depth 1 Radicale 3.1 lists the folder again for each member, an hour at 100,000.
    progress(QStringLiteral("%1 events on the server: REPORT sync-collection").arg(count));
    timer.restart();
    if (const qint64 listed = server.dav().countChanges(calendar); listed != count)
        fail(QStringLiteral("%1 holds %2 resources, not %3").arg(calendar).arg(listed).arg(count));
    figures.listMs = ms(timer.nsecsElapsed());
    QTemporaryDir folder;
    const QString book = folder.filePath(QStringLiteral("empty.mdb"));
    EventStore::create(book, benchPassword);
    progress(QStringLiteral("%1 events on the server: vant-db sync").arg(count));
    figures.setup = tool.setUp(server.url(calendar), book);
    figures.sync = tool.sync(book, QStringLiteral("%1 ricevuti").arg(count));
    SyncLedger ledger;
    ledger.open(book, benchPassword, {.access = OpenOptions::Access::ReadOnly});
    qint64 inBook = 0;
    ledger.forEachEvent([&](const Event&) { ++inBook; });
    if (inBook != count)
        fail(QStringLiteral("the book holds %1 events, not %2").arg(inBook).arg(count));
    return figures;
}

void printUploads(const std::vector<UploadFigures>& all, bool nothingChangedOnly) {
    if (!nothingChangedOnly) {
        std::printf(
            "\n| events | first sync: CPU ms | vdirsyncer CPU ms | ratio (target <= 0.10) | first sync: wall ms "
            "| bare PUT loop ms | ratio (target <= 1.05) | vdirsyncer wall ms | bare PUT loop CPU ms "
            "| bare socket loop CPU ms | its ratio to vdirsyncer |\n"
            "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const UploadFigures& f : all) {
            const double cpuRatio = f.first.cpuMs() / f.vdirsyncer.cpuMs();
            const double wallRatio = f.first.wallMs() / ms(f.bareLoopNs);
            std::printf("| %lld | %.0f | %.0f | %.3f %s | %.0f | %.0f | %.3f %s | %.0f | %.0f | %.0f | %.3f |\n",
                        static_cast<long long>(f.events), f.first.cpuMs(), f.vdirsyncer.cpuMs(), cpuRatio,
                        verdict(cpuRatio <= 0.10), f.first.wallMs(), ms(f.bareLoopNs), wallRatio,
                        verdict(wallRatio <= 1.05), f.vdirsyncer.wallMs(), ms(f.bareLoopCpuNs), ms(f.socketLoopCpuNs),
                        ms(f.socketLoopCpuNs) / f.vdirsyncer.cpuMs());
        }
    }
    std::printf("\n| events | sync, nothing changed: wall ms | REPORT sync-collection ms | key derivation ms | ratio "
                "(target <= 1.2) | sync, token current: wall ms |\n"
                "|---:|---:|---:|---:|---:|---:|\n");
    for (const UploadFigures& f : all) {
        const double ratio = f.unchangedWallMs / (f.reportMs + f.keyMs);
        std::printf("| %lld | %.0f | %.0f | %.0f | %.2f %s | %.0f |\n", static_cast<long long>(f.events),
                    f.unchangedWallMs, f.reportMs, f.keyMs, ratio, verdict(ratio <= 1.2), f.currentWallMs);
    }
}

void printLarge(const LargeFigures& f) {
    std::printf("\n| events on the server | first sync into an empty book: peak RSS MB (target < 100) | its wall s | "
                "its CPU s | set-up wall s | seeding s | listing before it s |\n"
                "|---:|---:|---:|---:|---:|---:|---:|\n");
    std::printf("| %lld | %.1f %s | %.1f | %.1f | %.1f | %.1f | %.1f |\n", static_cast<long long>(f.events),
                mb(f.sync.peakRssKb), verdict(mb(f.sync.peakRssKb) < 100), f.sync.wallMs() / 1000,
                f.sync.cpuMs() / 1000, f.setup.wallMs() / 1000, f.seedMs / 1000, f.listMs / 1000);
}

std::vector<qint64> countsOf(const QString& list) {
    std::vector<qint64> counts;
    for (const QString& each : list.split(u',', Qt::SkipEmptyParts)) {
        bool isNumber = false;
        counts.push_back(each.toLongLong(&isNumber));
        if (!isNumber || counts.back() <= 0)
            fail(QStringLiteral("not a count of events: %1").arg(each));
    }
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("vant-db sync against Radicale, vdirsyncer and bare requests"));
    parser.addHelpOption();
    const QCommandLineOption events(QStringLiteral("events"), QStringLiteral("Uploads of these books (0 for none)."),
                                    QStringLiteral("N,N"), QStringLiteral("1000,3000"));
    const QCommandLineOption large(QStringLiteral("large"),
                                   QStringLiteral("A first sync of a calendar of this many events (0 for none)."),
                                   QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption tool(QStringLiteral("tool"), QStringLiteral("The vant-db to run."), QStringLiteral("PATH"),
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/vant-db"));
    const QCommandLineOption perf(QStringLiteral("perf"),
                                  QStringLiteral("Runs each upload's first sync under perf record into FILE-N, and one "
                                                 "unchanged sync into FILE-N-unchanged."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption nothingChangedOnly(
        QStringLiteral("nothing-changed-only"),
        QStringLiteral(
            "Leaves out the uploads' yardsticks (the bare loops of PUTs and vdirsyncer): each upload's first "
            "sync, then the syncs with nothing changed beside theirs."));
    parser.addOptions({events, large, tool, perf, nothingChangedOnly});
    parser.process(application);
    try {
        Tool vantDb(parser.value(tool));
        vantDb.setProfile(parser.value(perf));
        const std::vector<qint64> uploadCounts =
            parser.value(events) == u"0" ? std::vector<qint64>{} : countsOf(parser.value(events));
        const qint64 largeCount = parser.value(large).toLongLong();
        // The large one first: the bench's own peak, which the child's ru_maxrss starts from, is
        // then at its lowest.
        std::optional<LargeFigures> largeFigures;
        if (largeCount > 0)
            largeFigures = measureLarge(vantDb, largeCount);
        std::vector<UploadFigures> uploads;
        for (const qint64 count : uploadCounts)
            uploads.push_back(measureUploads(vantDb, count, parser.isSet(nothingChangedOnly)));
        if (!uploads.empty())
            printUploads(uploads, parser.isSet(nothingChangedOnly));
        if (largeFigures)
            printLarge(*largeFigures);
    } catch (const Error& error) {
        std::fprintf(stderr, "vant-sync-bench: %s\n", qPrintable(error.description()));
        return 1;
    }
    return 0;
}
