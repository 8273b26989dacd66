#include "tools/vant-db/sorted_records.h"

#include "core/error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <queue>
#include <vector>

namespace vant {

namespace {

constexpr qsizetype headerLength = 8;
// What a run is written out in at a time, and the least and most that a reader of a run holds.
constexpr qsizetype writeLength = qsizetype(1) << 20;
constexpr qsizetype leastReadLength = qsizetype(64) << 10;
constexpr qsizetype mostReadLength = qsizetype(1) << 20;

quint32 readLength(const char* at) {
    quint32 length = 0;
    std::memcpy(&length, at, sizeof length);
    return length;
}

void appendLength(QByteArray& bytes, qsizetype length) {
    const auto value = quint32(length);
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// One record of a buffer in the layout of held_: its key and itself.
struct Entry {
    QByteArrayView key;
    QByteArrayView record;
    qsizetype length() const { return headerLength + key.size() + record.size(); }
};

Entry entryAt(const char* at) {
    const quint32 keyLength = readLength(at);
    const quint32 recordLength = readLength(at + 4);
    return Entry{QByteArrayView(at + headerLength, keyLength),
                 QByteArrayView(at + headerLength + keyLength, recordLength)};
}

bool keyBefore(QByteArrayView one, QByteArrayView other) {
    // An empty view may have no data at all, which memcmp must not be given.
    const std::size_t common = std::size_t(std::min(one.size(), other.size()));
    const int order = common == 0 ? 0 : std::memcmp(one.data(), other.data(), common);
    return order < 0 || (order == 0 && one.size() < other.size());
}

} // namespace

// Reads a run's records one after another through a buffer of its own.
class SortedRecords::RunReader {
public:
    RunReader(const ScratchFile& scratch, Run run, qsizetype bufferLength)
        : scratch_(scratch)
        , next_(run.offset)
        , end_(run.offset + run.length)
        , bufferLength_(bufferLength) {}

    // The next record, or false after the last.
    bool advance() {
        if (started_)
            at_ += entry_.length();
        started_ = true;
        if (!ensure(headerLength)) {
            entry_ = {};
            return false;
        }
        const qsizetype length = headerLength + qsizetype(readLength(buffer_.data() + at_)) +
                                 qsizetype(readLength(buffer_.data() + at_ + 4));
        if (!ensure(length))
            throw Error(ErrorNumber::internal, QStringLiteral("Un file temporaneo dell'esportazione è incompleto."));
        entry_ = entryAt(buffer_.data() + at_);
        return true;
    }
    const Entry& entry() const { return entry_; }

private:
    // Whether length bytes from at_ are in the buffer, read into it from the run when they are not.
    bool ensure(qsizetype length) {
        const qsizetype held = qsizetype(buffer_.size()) - at_;
        if (held >= length)
            return true;
        if (held + (end_ - next_) < length)
            return false;
        // What is left moves to the front, and the rest comes after it.
        buffer_.erase(buffer_.begin(), buffer_.begin() + at_);
        at_ = 0;
        const qint64 wanted = std::min<qint64>(end_ - next_, std::max(bufferLength_, length) - held);
        buffer_.resize(std::size_t(held + wanted));
        scratch_.read(next_, buffer_.data() + held, wanted);
        next_ += wanted;
        return true;
    }

    const ScratchFile& scratch_;
    qint64 next_;
    qint64 end_;
    qsizetype bufferLength_;
    // Not a QByteArray: one that is empty points at a shared byte, which the compiler's bounds
    // checks take for the buffer.
    std::vector<char> buffer_;
    qsizetype at_ = 0;
    bool started_ = false;
    Entry entry_{};
};

SortedRecords::SortedRecords(QString scratchFolder, qsizetype memoryBytes)
    : scratchFolder_(std::move(scratchFolder))
    , memoryBytes_(std::max<qsizetype>(memoryBytes, 1)) {}

SortedRecords::~SortedRecords() = default;

void SortedRecords::add(QByteArrayView key, QByteArrayView record) {
    const qsizetype length = headerLength + key.size() + record.size();
    if (!starts_.empty() && held_.size() + length > memoryBytes_)
        spill();
    if (held_.capacity() == 0)
        held_.reserve(std::min(memoryBytes_, qsizetype(1) << 26));
    if (held_.size() + length > qsizetype(std::numeric_limits<quint32>::max()))
        throw Error(ErrorNumber::internal, QStringLiteral("Un evento è troppo grande da esportare."));
    starts_.push_back(quint32(held_.size()));
    appendLength(held_, key.size());
    appendLength(held_, record.size());
    held_.append(key.data(), key.size());
    held_.append(record.data(), record.size());
}

std::vector<quint32> SortedRecords::sortedHeld() const {
    // The first bytes of each key beside its place, so that most comparisons read no record:
    // the records lie all over memory.
    struct Sorted {
        std::array<quint64, 3> start;
        quint32 keyLength;
        quint32 place;
    };
    constexpr qsizetype startLength = qsizetype(sizeof(Sorted::start));
    const char* base = held_.constData();
    std::vector<Sorted> sorted;
    sorted.reserve(starts_.size());
    for (const quint32 place : starts_) {
        const Entry entry = entryAt(base + place);
        unsigned char bytes[startLength] = {};
        if (!entry.key.isEmpty())
            std::memcpy(bytes, entry.key.data(), std::size_t(std::min(entry.key.size(), startLength)));
        Sorted one{{}, quint32(entry.key.size()), place};
        for (std::size_t word = 0; word < one.start.size(); ++word)
            for (std::size_t i = 0; i < 8; ++i)
                one.start[word] = one.start[word] << 8 | bytes[word * 8 + i];
        sorted.push_back(one);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [base](const Sorted& one, const Sorted& other) {
        if (one.start != other.start)
            return one.start < other.start;
        if (one.keyLength <= startLength || other.keyLength <= startLength)
            return one.keyLength < other.keyLength;
        return keyBefore(entryAt(base + one.place).key.sliced(startLength),
                         entryAt(base + other.place).key.sliced(startLength));
    });
    std::vector<quint32> order;
    order.reserve(sorted.size());
    for (const Sorted& one : sorted)
        order.push_back(one.place);
    return order;
}

void SortedRecords::spill() {
    if (!scratch_)
        scratch_ = std::make_unique<ScratchFile>(scratchFolder_);
    const qint64 start = scratch_->size();
    QByteArray out;
    out.reserve(writeLength + writeLength / 4);
    const std::vector<quint32> order = sortedHeld();
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Asked for from memory a few records ahead, not waited for when copied.
        constexpr std::size_t ahead = 8;
        if (i + ahead < order.size())
            __builtin_prefetch(held_.constData() + order[i + ahead]);
        const quint32 place = order[i];
        const Entry entry = entryAt(held_.constData() + place);
        out.append(held_.constData() + place, entry.length());
        if (out.size() >= writeLength) {
            scratch_->append(out);
            out.clear();
        }
    }
    scratch_->append(out);
    runs_.push_back(Run{start, scratch_->size() - start});
    ++runCount_;
    // Its room is kept for the next run: filling fresh memory costs a fault for every page.
    held_.truncate(0);
    starts_.clear();
}

void SortedRecords::merge(const std::vector<Run>& runs,
                          const std::function<void(QByteArrayView key, QByteArrayView record)>& each) {
    const qsizetype bufferLength = std::clamp<qsizetype>(
        memoryBytes_ / qsizetype(std::max<std::size_t>(runs.size(), 1)), leastReadLength, mostReadLength);
    std::vector<std::unique_ptr<RunReader>> readers;
    readers.reserve(runs.size());
    for (const Run& run : runs)
        readers.push_back(std::make_unique<RunReader>(*scratch_, run, bufferLength));
    // The reader whose record comes first on top; of equal keys the earlier run, whose records came first.
    const auto after = [&readers](std::size_t one, std::size_t other) {
        const QByteArrayView a = readers[one]->entry().key;
        const QByteArrayView b = readers[other]->entry().key;
        return keyBefore(b, a) || (!keyBefore(a, b) && one > other);
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> heads(after);
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (readers[i]->advance())
            heads.push(i);
    while (!heads.empty()) {
        const std::size_t first = heads.top();
        heads.pop();
        each(readers[first]->entry().key, readers[first]->entry().record);
        if (readers[first]->advance())
            heads.push(first);
    }
}

void SortedRecords::readInOrder(const std::function<void(QByteArrayView record)>& each) {
    if (runs_.empty()) {
        for (const quint32 place : sortedHeld())
            each(entryAt(held_.constData() + place).record);
        held_ = QByteArray();
        starts_ = {};
        return;
    }
    if (!starts_.empty())
        spill();
    // The room of the runs goes to the readers of the merge.
    held_ = QByteArray();
    starts_ = {};
    // Too many runs for one merge: each group of them merged into one first, in their order.
    while (runs_.size() > std::size_t(mostMerged)) {
        std::vector<Run> merged;
        for (std::size_t first = 0; first < runs_.size(); first += mostMerged) {
            const std::vector<Run> group(runs_.begin() + qsizetype(first),
                                         runs_.begin() + qsizetype(std::min(runs_.size(), first + mostMerged)));
            const qint64 start = scratch_->size();
            QByteArray out;
            merge(group, [&](QByteArrayView key, QByteArrayView record) {
                appendLength(out, key.size());
                appendLength(out, record.size());
                out.append(key.data(), key.size());
                out.append(record.data(), record.size());
                if (out.size() >= writeLength) {
                    scratch_->append(out);
                    out.clear();
                }
            });
            scratch_->append(out);
            merged.push_back(Run{start, scratch_->size() - start});
        }
        runs_ = std::move(merged);
    }
    merge(runs_, [&each](QByteArrayView, QByteArrayView record) { each(record); });
}

} // namespace vant
