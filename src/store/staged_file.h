#pragma once

#include <QString>

namespace vant {

// A new file that appears under its name only when it is whole, for a book or its copy: it is
// written under a temporary name in the same folder and then given its name, which never replaces
// a file that is there. A process killed before that leaves at most a temporary file, whose name
// is unique and so never stands in the way of another try; the next file staged in that folder
// removes it.
class StagedFile {
public:
    // Makes the temporary file, empty and readable and writable by its owner only. Refuses (Error
    // fileExists) a target where anything is already.
    explicit StagedFile(const QString& target);
    // Removes the temporary file, unless it was placed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Where to write the file before it is placed.
    const QString& temporaryPath() const { return temporaryPath_; }

    // Syncs the file, gives it the target's name and syncs the folder, so that both survive a power
    // cut once this returns. Refuses (Error fileExists) a target that appeared meanwhile. A folder
    // that the disk does not confirm throws an Error of kind Unconfirmed: the file is in place.
    void place();

private:
    QString target_;
    QString temporaryPath_;
    int fd_ = -1;
    bool placed_ = false;
};

} // namespace vant
