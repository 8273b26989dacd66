#pragma once

#include "sync/calendar_collection.h"
#include "sync/calendar_path.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vant::test {

// A calendar held in memory as a CalDAV server holds it (resources by path with their ETags, a
// sync token that lists the changes since it), with a fault that a test puts at any request.
class MemoryCalendar final : public CalendarCollection {
public:
    enum class Fault {
        PreconditionFailed, // 412, nothing done
        NotFound,           // 404, nothing done
        ServerError,        // 503, nothing done
        LostReply,          // done, and the answer never arrives
        CutAnswer,          // done (or read), and the answer is cut short
        KillBefore,         // the program is killed before the request leaves
        KillAfter,          // the program is killed once the server has done it
    };
    // What a kill throws: no Error, so that nothing of the sync handles it.
    struct Killed {};

    struct Resource {
        QByteArray etag;
        QByteArray body;
    };

    // A request as the calendar took it, for a test that follows the writes.
    struct Request {
        QByteArray verb;       // REPORT, MULTIGET, PUT, DELETE
        QString href;          // of a write
        QByteArray body;       // of a PUT
        bool isNew = false;    // a PUT with If-None-Match
        bool made = false;     // the calendar did what it asked
        bool answered = false; // and the program had its answer
    };
    std::function<void(const Request&)> watch;

    struct Options {
        // Without it, every listing is the whole calendar (a server without sync-collection, which
        // refuses the report: the refusal and the listing count as one request).
        bool syncCollection = true;
        // Whether a listing of the changes since a token names a resource made and deleted since it
        // (Radicale does, Xandikos does not).
        bool namesMadeAndDeleted = true;
    };

    explicit MemoryCalendar(Options options);
    MemoryCalendar()
        : MemoryCalendar(Options()) {}

    // The fault of the request with this number (counted from 0 over the calendar's life).
    void failAt(int request, Fault fault) { faults_[request] = fault; }
    // The same for every write (PUT, DELETE) from now on, until cleared.
    void failEveryWrite(std::optional<Fault> fault) { everyWrite_ = fault; }
    const Options& options() const { return options_; }
    int requests() const { return requests_; }
    // Whether each request so far was a write (PUT, DELETE), by its number.
    const std::vector<bool>& writeRequests() const { return writeRequests_; }
    // The writes that reached the calendar (made or not) and those it made.
    int writesAsked() const { return writesAsked_; }
    int writesMade() const { return writesMade_; }

    // What another client sees and does, with no faults. A resource may be put anywhere, as a
    // hostile server would list it ("/other/x.ics", "/cal/../x.ics"); the calendar is path().
    const std::map<QString, Resource>& resources() const { return resources_; }
    // Writes a resource as another client does: new or replaced, a new ETag.
    void write(const QString& href, const QByteArray& body);
    void erase(const QString& href);
    QString path() const { return QStringLiteral("/cal/"); }

    CollectionChanges changesSince(const QByteArray& syncToken) override;
    CollectionChanges wholeListing() override;
    // How many times sync-collection was asked of a calendar without it (and refused).
    int refusedReports() const { return refusedReports_; }
    std::vector<RemoteItem> fetch(const QStringList& hrefs) override;
    WriteResult put(const QString& href, const QByteArray& body, const QByteArray& etag) override;
    WriteResult remove(const QString& href, const QByteArray& etag) override;
    QString hrefFor(const QString& uid) const override;
    bool isMember(const QString& href) const override { return members_.contains(href); }

private:
    // The fault of the request now being made, if any; counts the request.
    std::optional<Fault> nextFault(bool isWrite);
    // Throws what a fault does before the server acts; a fault that is done first is given back.
    std::optional<Fault> failBefore(std::optional<Fault> fault, bool isWrite);
    [[noreturn]] void failAfter(Fault fault);
    WriteResult putNow(const QString& href, const QByteArray& body, const QByteArray& etag);
    WriteResult removeNow(const QString& href, const QByteArray& etag);
    void changed(const QString& href);
    QString uidOf(const QByteArray& body) const;

    Options options_;
    CalendarPath members_{QUrl(QStringLiteral("http://127.0.0.1:1/cal/"))};
    std::map<QString, Resource> resources_;
    // By path: the generation of its last change, and that of its making.
    std::map<QString, qint64> changedAt_;
    std::map<QString, qint64> madeAt_;
    qint64 generation_ = 0;
    qint64 etags_ = 0;
    int requests_ = 0;
    std::vector<bool> writeRequests_;
    int writesAsked_ = 0;
    int writesMade_ = 0;
    int refusedReports_ = 0;
    std::map<int, Fault> faults_;
    std::optional<Fault> everyWrite_;
};

} // namespace vant::test
