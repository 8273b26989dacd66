#include "store/event_counts.h"

namespace vant {

void EventCounts::start(std::function<Counts()> read, QDate day, qint64 dataVersion) {
    stop();
    reading_ = std::async(std::launch::async, std::move(read));
    day_ = day;
    dataVersion_ = dataVersion;
    standing_ = true;
}

void EventCounts::stop() {
    if (reading_.valid())
        reading_.wait();
    reading_ = {};
    counts_.reset();
    standing_ = false;
}

std::optional<EventCounts::Counts> EventCounts::counts(qint64 dataVersion) {
    if (!standing_ || dataVersion != dataVersion_)
        return std::nullopt;
    if (reading_.valid()) {
        try {
            counts_ = reading_.get();
        } catch (...) {
            // The list counts on its own connection instead, and says what fails there.
            standing_ = false;
        }
    }
    if (!standing_)
        return std::nullopt;
    return counts_;
}

} // namespace vant
