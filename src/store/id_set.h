#pragma once

#include <QtGlobal>
#include <unordered_set>
#include <vector>

namespace vant {

// A set of event IDs to test a million IDs against: a bitmap where the IDs are dense, as the
// database hands them out, a hash set otherwise.
class IdSet {
public:
    explicit IdSet(const std::vector<qint64>& ids);
    bool contains(qint64 id) const {
        if (useHash_)
            return hashed_.count(id) != 0;
        return id >= 0 && static_cast<std::size_t>(id) < bits_.size() && bits_[static_cast<std::size_t>(id)];
    }

private:
    static constexpr qint64 maximumBitmapId = qint64(1) << 28; // a bitmap of 32 MB at most
    std::vector<bool> bits_;
    std::unordered_set<qint64> hashed_;
    bool useHash_ = false;
};

} // namespace vant
