#pragma once

#include "tools/vant-db/scratch_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vant {

// Records of bytes, each with a key, taken in any order and given back in the order of their keys
// (compared as unsigned bytes, the shorter first where one begins the other; records of equal keys
// in the order they came), in about memoryBytes however many there are: past that the records are
// sorted a part at a time into runs kept in a ScratchFile in scratchFolder, which are merged as
// they are read back. Records that fit in memory never reach the disk. Failures throw Error.
class SortedRecords {
public:
    static constexpr qsizetype defaultMemory = qsizetype(32) << 20;

    explicit SortedRecords(QString scratchFolder, qsizetype memoryBytes = defaultMemory);
    ~SortedRecords();
    SortedRecords(const SortedRecords&) = delete;
    SortedRecords& operator=(const SortedRecords&) = delete;

    void add(QByteArrayView key, QByteArrayView record);
    // Hands each record, in the order of the keys, to each; once, after the last add.
    void readInOrder(const std::function<void(QByteArrayView record)>& each);
    // How many runs of the records added went to the disk so far.
    int runCount() const { return runCount_; }

    // How many runs a merge reads at once; more are merged into fewer first.
    static constexpr int mostMerged = 128;

private:
    struct Run {
        qint64 offset;
        qint64 length;
    };
    class RunReader;

    // Writes the records held, sorted, as a run.
    void spill();
    // The records held, sorted: their places in held_.
    std::vector<quint32> sortedHeld() const;
    // Merges runs into one call of each per record, in key order.
    void merge(const std::vector<Run>& runs,
               const std::function<void(QByteArrayView key, QByteArrayView record)>& each);

    QString scratchFolder_;
    qsizetype memoryBytes_;
    // Each record as its key's and its own length (4 bytes each), the key, and the record.
    QByteArray held_;
    std::vector<quint32> starts_;
    std::unique_ptr<ScratchFile> scratch_;
    std::vector<Run> runs_;
    int runCount_ = 0;
};

} // namespace vant
