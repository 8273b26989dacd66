#pragma once

#include "core/event_sequence.h"
#include "store/database.h"

#include <map>
#include <optional>

namespace vant {

// What a paged list is ordered by (ties by ID); an index keeps each order.
enum class PageKey { DueDate, NextRepetition };

// The statements of a list that an index keeps in order: its size, and a page read forward from
// a row or backward from one. The page statements take the page's length as :count, the rows to
// skip as :skip, and the order key and ID of the row they start next to as :key and :id; all take
// today as :today when `today` is set.
struct PagedQuery {
    PageKey key;
    const char* size;
    const char* forward;
    const char* backward;
};

// A long list that is read a page at a time. A page starts next to the nearest row whose place
// in the list is known (an end, or the edge of a page read before), so that the next page while
// scrolling or printing costs one short step along the index, and a jump into the middle of a
// million events a single walk from the nearer side.
class PagedEvents final : public EventSequence {
public:
    // A size known beforehand is taken as it is; otherwise the list is counted. Where every row's
    // order key is known to be below endKey, a page read back from the end starts there.
    PagedEvents(const Database& database, const PagedQuery& query, std::optional<qint64> today,
                std::optional<qint64> knownSize = std::nullopt, std::optional<qint64> endKey = std::nullopt);

    qint64 size() const override { return size_; }
    std::vector<Event> read(qint64 first, qint64 count) const override;

private:
    struct Anchor {
        qint64 key;
        qint64 id;
    };

    qint64 keyOf(const Event& event) const;
    void remember(qint64 position, const Event& event) const;

    const Database& database_;
    PagedQuery query_;
    std::optional<qint64> today_;
    qint64 size_ = 0;
    std::optional<qint64> endKey_;
    // The order key and ID of rows at known places.
    mutable std::map<qint64, Anchor> anchors_;
    mutable std::optional<Statement> forwardPage_;
    mutable std::optional<Statement> backwardPage_;
};

} // namespace vant
