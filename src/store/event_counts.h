#pragma once

#include <QDate>
#include <functional>
#include <future>
#include <optional>

namespace vant {

// The number of events, and of those still to come on a day, read on another thread while the
// program starts: the first long list then takes its size from here instead of counting a million
// rows on a connection whose cache is still cold. The counts stand only while nothing has been
// written to the book since they were asked for, as its data version shows.
class EventCounts {
public:
    struct Counts {
        qint64 all = 0;
        // Those whose next repetition is on the day or later.
        qint64 coming = 0;
    };

    EventCounts() = default;
    ~EventCounts() { stop(); }
    EventCounts(const EventCounts&) = delete;
    EventCounts& operator=(const EventCounts&) = delete;

    // Runs read on another thread; dataVersion is the book's as the caller's connection sees it now.
    void start(std::function<Counts()> read, QDate day, qint64 dataVersion);
    // The book changed: the counts no longer stand.
    void forget() { standing_ = false; }
    // Waits for a read that is still running, and forgets the counts.
    void stop();

    // The day that the coming events were counted on.
    QDate day() const { return day_; }
    // The counts, waiting for them if need be, when they stand for dataVersion.
    std::optional<Counts> counts(qint64 dataVersion);

private:
    std::future<Counts> reading_;
    std::optional<Counts> counts_;
    QDate day_;
    qint64 dataVersion_ = 0;
    bool standing_ = false;
};

} // namespace vant
