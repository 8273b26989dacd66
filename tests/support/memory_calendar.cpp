#include "support/memory_calendar.h"

#include "sync/sync_failure.h"

#include <QStringDecoder>
#include <QUrl>

namespace vant::test {

namespace {

[[noreturn]] void refuse(SyncFailure::Reason reason, const char* what) {
    throw SyncFailure(reason, QString::fromLatin1(what));
}

// Paths are held decoded and given out encoded, as servers do.
QString keyOf(const QString& href) {
    return QUrl::fromPercentEncoding(href.toUtf8());
}

QString hrefOf(const QString& key) {
    return QString::fromLatin1(QUrl::toPercentEncoding(key, "/@"));
}

} // namespace

MemoryCalendar::MemoryCalendar(Options options)
    : options_(options) {}

void MemoryCalendar::write(const QString& href, const QByteArray& body) {
    const QString key = keyOf(href);
    const bool made = !resources_.contains(key);
    resources_[key] = {"\"e" + QByteArray::number(++etags_) + '"', body};
    changedAt_[key] = ++generation_;
    if (made)
        madeAt_[key] = generation_;
}

void MemoryCalendar::erase(const QString& href) {
    const QString key = keyOf(href);
    resources_.erase(key);
    changedAt_[key] = ++generation_;
}

QString MemoryCalendar::uidOf(const QByteArray& body) const {
    QByteArray unfolded = body;
    unfolded.replace("\r\n ", "").replace("\r\n\t", "");
    for (const QByteArray& line : unfolded.split('\n'))
        if (line.startsWith("UID:"))
            return QString::fromUtf8(line.sliced(4).trimmed());
    return {};
}

std::optional<MemoryCalendar::Fault> MemoryCalendar::nextFault(bool isWrite) {
    const int request = requests_++;
    writeRequests_.push_back(isWrite);
    if (isWrite)
        ++writesAsked_;
    if (const auto fault = faults_.find(request); fault != faults_.end())
        return fault->second;
    if (isWrite)
        return everyWrite_;
    return std::nullopt;
}

std::optional<MemoryCalendar::Fault> MemoryCalendar::failBefore(std::optional<Fault> fault, bool isWrite) {
    if (!fault)
        return std::nullopt;
    switch (*fault) {
    case Fault::KillBefore:
        throw Killed();
    case Fault::ServerError:
        refuse(SyncFailure::Reason::ServerError, "errore del server (HTTP 503)");
    case Fault::PreconditionFailed:
    case Fault::NotFound:
        // What a read makes of an answer that is no multistatus.
        if (!isWrite)
            refuse(SyncFailure::Reason::ServerError, "errore del server (HTTP 404)");
        return fault;
    case Fault::LostReply:
    case Fault::CutAnswer:
    case Fault::KillAfter:
        return fault;
    }
    return fault;
}

void MemoryCalendar::failAfter(Fault fault) {
    if (fault == Fault::KillAfter)
        throw Killed();
    if (fault == Fault::LostReply)
        refuse(SyncFailure::Reason::Unreachable, "server non raggiungibile");
    refuse(SyncFailure::Reason::UnreadableAnswer, "risposta del server illeggibile (testo incompleto)");
}

CollectionChanges MemoryCalendar::changesSince(const QByteArray& syncToken) {
    const std::optional<Fault> fault = failBefore(nextFault(false), false);
    CollectionChanges changes;
    bool known = false;
    const qint64 since = syncToken.startsWith("mem-") ? syncToken.sliced(4).toLongLong(&known) : 0;
    changes.complete = !options_.syncCollection || !known || since > generation_;
    if (options_.syncCollection)
        changes.syncToken = "mem-" + QByteArray::number(generation_);
    else
        ++refusedReports_;
    changes.syncCollectionRefused = !options_.syncCollection;
    if (changes.complete) {
        for (const auto& [href, resource] : resources_)
            changes.present.push_back({hrefOf(href), resource.etag});
    } else {
        for (const auto& [href, at] : changedAt_) {
            if (at <= since)
                continue;
            if (const auto resource = resources_.find(href); resource != resources_.end())
                changes.present.push_back({hrefOf(href), resource->second.etag});
            else if (options_.namesMadeAndDeleted || madeAt_.at(href) <= since)
                changes.removed << hrefOf(href);
        }
    }
    if (fault)
        failAfter(*fault);
    return changes;
}

CollectionChanges MemoryCalendar::wholeListing() {
    const std::optional<Fault> fault = failBefore(nextFault(false), false);
    CollectionChanges changes;
    for (const auto& [href, resource] : resources_)
        changes.present.push_back({hrefOf(href), resource.etag});
    if (fault)
        failAfter(*fault);
    return changes;
}

std::vector<RemoteItem> MemoryCalendar::fetch(const QStringList& hrefs) {
    const std::optional<Fault> fault = failBefore(nextFault(false), false);
    std::vector<RemoteItem> items;
    for (const QString& href : hrefs) {
        const auto resource = resources_.find(keyOf(href));
        if (resource == resources_.end())
            continue;
        // Bytes that are not UTF-8 break a multistatus: the client cannot read them.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(resource->second.body);
        if (utf8.hasError())
            items.push_back({hrefOf(resource->first), {}, {}, QStringLiteral("codifica non valida")});
        else
            items.push_back({hrefOf(resource->first), resource->second.etag, resource->second.body});
    }
    if (fault)
        failAfter(*fault);
    return items;
}

WriteResult MemoryCalendar::put(const QString& href, const QByteArray& body, const QByteArray& etag) {
    Request request{"PUT", href, body, etag.isEmpty(), false, false};
    const int made = writesMade_;
    try {
        const WriteResult result = putNow(href, body, etag);
        request.made = writesMade_ != made;
        request.answered = true;
        if (watch)
            watch(request);
        return result;
    } catch (const SyncFailure& failure) {
        request.made = writesMade_ != made;
        request.answered = failure.reason() == SyncFailure::Reason::ServerError;
        if (watch)
            watch(request);
        throw;
    } catch (const Killed&) {
        request.made = writesMade_ != made;
        if (watch)
            watch(request);
        throw;
    }
}

WriteResult MemoryCalendar::remove(const QString& href, const QByteArray& etag) {
    Request request{"DELETE", href, {}, false, false, false};
    const int made = writesMade_;
    try {
        const WriteResult result = removeNow(href, etag);
        request.made = writesMade_ != made;
        request.answered = true;
        if (watch)
            watch(request);
        return result;
    } catch (const SyncFailure& failure) {
        request.made = writesMade_ != made;
        request.answered = failure.reason() == SyncFailure::Reason::ServerError;
        if (watch)
            watch(request);
        throw;
    } catch (const Killed&) {
        request.made = writesMade_ != made;
        if (watch)
            watch(request);
        throw;
    }
}

WriteResult MemoryCalendar::putNow(const QString& href, const QByteArray& body, const QByteArray& etag) {
    const std::optional<Fault> fault = failBefore(nextFault(true), true);
    if (fault == Fault::PreconditionFailed)
        return {WriteResult::Outcome::PreconditionFailed, {}};
    if (fault == Fault::NotFound)
        refuse(SyncFailure::Reason::ServerError, "errore del server (HTTP 404)");
    const QString path = keyOf(href);
    const auto resource = resources_.find(path);
    if (etag.isEmpty() ? resource != resources_.end() : resource == resources_.end() || resource->second.etag != etag)
        return {WriteResult::Outcome::PreconditionFailed, {}};
    const QString uid = uidOf(body);
    for (const auto& [other, held] : resources_)
        if (other != path && uidOf(held.body) == uid)
            return {WriteResult::Outcome::UidTaken, {}};
    write(path, body);
    ++writesMade_;
    if (fault)
        failAfter(*fault);
    return {WriteResult::Outcome::Done, resources_.at(path).etag};
}

WriteResult MemoryCalendar::removeNow(const QString& href, const QByteArray& etag) {
    const std::optional<Fault> fault = failBefore(nextFault(true), true);
    if (fault == Fault::PreconditionFailed)
        return {WriteResult::Outcome::PreconditionFailed, {}};
    const QString path = keyOf(href);
    const auto resource = resources_.find(path);
    if (fault == Fault::NotFound || resource == resources_.end())
        return {WriteResult::Outcome::Gone, {}};
    if (!etag.isEmpty() && resource->second.etag != etag)
        return {WriteResult::Outcome::PreconditionFailed, {}};
    erase(path);
    ++writesMade_;
    if (fault)
        failAfter(*fault);
    return {WriteResult::Outcome::Done, {}};
}

QString MemoryCalendar::hrefFor(const QString& uid) const {
    return path() + QString::fromLatin1(QUrl::toPercentEncoding(uid)) + QStringLiteral(".ics");
}

} // namespace vant::test
