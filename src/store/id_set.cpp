#include "store/id_set.h"

#include <algorithm>

namespace vant {

IdSet::IdSet(const std::vector<qint64>& ids) {
    const qint64 largest = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
    const bool dense =
        largest < maximumBitmapId && std::all_of(ids.begin(), ids.end(), [](qint64 id) { return id >= 0; });
    if (dense) {
        bits_.resize(static_cast<std::size_t>(largest) + 1);
        for (qint64 id : ids)
            bits_[static_cast<std::size_t>(id)] = true;
    } else {
        hashed_.insert(ids.begin(), ids.end());
        useHash_ = true;
    }
}

} // namespace vant
