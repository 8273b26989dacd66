#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace vant {

// Writes to the book gathered and made a chunk at a time, each chunk one transaction: a sync that
// writes a thing at a time would wait for the disk at each, and one that held them all would hold
// back every other writer of the book for long.
template <typename Item> class WriteBatch {
public:
    WriteBatch(std::size_t size, std::function<void(const std::vector<Item>&)> write)
        : size_(size)
        , write_(std::move(write)) {
        items_.reserve(size);
    }

    void add(Item item) {
        items_.push_back(std::move(item));
        if (items_.size() >= size_)
            flush();
    }

    void flush() {
        if (items_.empty())
            return;
        write_(items_);
        items_.clear();
    }

private:
    std::size_t size_;
    std::function<void(const std::vector<Item>&)> write_;
    std::vector<Item> items_;
};

} // namespace vant
