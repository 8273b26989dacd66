#pragma once

#include <atomic>
#include <memory>

struct sqlite3_vfs;

namespace vant::test {

// While it lives, the engine's default file layer is one whose folder syncs fail once armed: a
// file is deleted as asked, but the sync of its folder after it is reported as failed, as on a disk
// that does not confirm the commit of a change. Only connections opened meanwhile use it.
class FolderSyncFailure {
public:
    FolderSyncFailure();
    ~FolderSyncFailure();
    FolderSyncFailure(const FolderSyncFailure&) = delete;
    FolderSyncFailure& operator=(const FolderSyncFailure&) = delete;

    void arm() { armed_ = true; }
    void disarm() { armed_ = false; }
    // How many folder syncs were reported as failed.
    int failures() const { return failures_; }

private:
    static int deleteFile(sqlite3_vfs* vfs, const char* path, int syncFolder);

    struct Layer;
    std::unique_ptr<Layer> layer_;
    sqlite3_vfs* original_;
    // Connections on other threads use the layer too.
    std::atomic<bool> armed_ = false;
    std::atomic<int> failures_ = 0;
};

} // namespace vant::test
