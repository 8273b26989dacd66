#pragma once

#include "core/event_sequence.h"

#include <optional>

namespace vant {

class Database;

// The statements of a list that an index keeps in order: its size, and a page of it read forward
// from the start or backward from the end. The page statements take the page's length as ?1 and
// its distance from that end as ?2; all three take today as ?3 (?1 for the size) when `today` is set.
struct PagedQuery {
    const char* size;
    const char* forward;
    const char* backward;
};

// A long list that is read a page at a time, from whichever end of the index is nearer, so
// that any page of a million events takes one short walk along the index.
class PagedEvents final : public EventSequence {
public:
    PagedEvents(const Database& database, const PagedQuery& query, std::optional<qint64> today);

    qint64 size() const override { return size_; }
    std::vector<Event> read(qint64 first, qint64 count) const override;

private:
    const Database& database_;
    PagedQuery query_;
    std::optional<qint64> today_;
    qint64 size_ = 0;
};

} // namespace vant
