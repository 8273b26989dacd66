// Any bytes as a server's 207 answer: MultistatusReader never fails on them, tells a refusal by its
// reason, names every response it gives by an href, and reads the same bytes the same way twice,
// whole and as they arrive, but for bytes that are no text in a resource's data.
#include "sync/arriving_body.h"
#include "sync/multistatus_reader.h"

#include <QBuffer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool same(const vant::DavResponse& a, const vant::DavResponse& b) {
    return a.href == b.href && a.status == b.status && a.etag == b.etag && a.contentType == b.contentType &&
           a.displayName == b.displayName && a.collection == b.collection && a.calendar == b.calendar &&
           a.hasCalendarData == b.hasCalendarData && a.calendarData == b.calendarData &&
           a.principalHref == b.principalHref && a.homeHref == b.homeHref && a.conditions == b.conditions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    vant::MultistatusReader::errorConditions(body);
    vant::MultistatusReader reader;
    const std::optional<vant::Multistatus> first = reader.read(body);
    if (!first) {
        if (reader.errorString().isEmpty())
            std::abort();
        return 0;
    }
    for (const vant::DavResponse& response : first->responses) {
        if (response.href.isEmpty() || response.status < 0 || response.status > 999)
            std::abort();
        if (!response.hasCalendarData && !response.calendarData.isEmpty())
            std::abort();
    }
    // Bytes that are no text in a resource's data are mended only in a body read whole (a multiget
    // sets that resource aside); a listing read as it arrives is refused for them.
    if (std::any_of(first->responses.begin(), first->responses.end(),
                    [](const vant::DavResponse& response) { return response.damagedData; }))
        return 0;
    // As it arrives, in pieces of a few bytes.
    QBuffer source;
    source.open(QIODevice::ReadWrite);
    qint64 arrived = 0;
    vant::ArrivingBody arriving(source, [&] {
        if (arrived == body.size())
            return false;
        const qint64 piece = std::min<qint64>(body.size() - arrived, 1 + arrived % 13);
        const qint64 at = source.pos();
        source.seek(source.size());
        source.write(body.constData() + arrived, piece);
        source.seek(at);
        arrived += piece;
        return true;
    });
    std::vector<vant::DavResponse> second;
    const std::optional<QByteArray> token = vant::MultistatusReader().readEach(
        arriving, [&second](vant::DavResponse&& response) { second.push_back(std::move(response)); });
    if (!token || *token != first->syncToken || second.size() != first->responses.size())
        std::abort();
    for (std::size_t i = 0; i < first->responses.size(); ++i) {
        if (!same(first->responses[i], second[i]))
            std::abort();
    }
    return 0;
}
