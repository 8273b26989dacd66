// Any bytes as a server's 207 answer: MultistatusReader never fails on them, tells a refusal by its
// reason, names every response it gives by an href, and reads the same bytes the same way twice.
#include "sync/multistatus_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    const std::optional<vant::Multistatus> second = vant::MultistatusReader().read(body);
    if (!second || second->syncToken != first->syncToken || second->responses.size() != first->responses.size())
        std::abort();
    for (std::size_t i = 0; i < first->responses.size(); ++i) {
        if (!same(first->responses[i], second->responses[i]))
            std::abort();
    }
    return 0;
}
