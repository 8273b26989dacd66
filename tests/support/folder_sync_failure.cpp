#include "support/folder_sync_failure.h"

#include <QtGlobal>
#include <sqlcipher/sqlite3.h>

namespace vant::test {

// The default layer's table with its delete replaced; the engine hands its own pointer back to
// every call, which leads to the owner.
struct FolderSyncFailure::Layer {
    sqlite3_vfs vfs;
    FolderSyncFailure* owner;
};

FolderSyncFailure::FolderSyncFailure()
    : layer_(std::make_unique<Layer>())
    , original_(sqlite3_vfs_find(nullptr)) {
    if (!original_)
        qFatal("no default file layer");
    // Every other call goes to the default layer as it is: it reads only what is copied here.
    layer_->vfs = *original_;
    layer_->vfs.zName = "vant-failing-folder-sync";
    layer_->vfs.pNext = nullptr;
    layer_->vfs.xDelete = &FolderSyncFailure::deleteFile;
    layer_->owner = this;
    if (sqlite3_vfs_register(&layer_->vfs, 1) != SQLITE_OK)
        qFatal("the failing file layer cannot be registered");
}

FolderSyncFailure::~FolderSyncFailure() {
    sqlite3_vfs_unregister(&layer_->vfs);
    sqlite3_vfs_register(original_, 1);
}

int FolderSyncFailure::deleteFile(sqlite3_vfs* vfs, const char* path, int syncFolder) {
    FolderSyncFailure& self = *reinterpret_cast<Layer*>(vfs)->owner;
    if (!self.armed_ || !syncFolder)
        return self.original_->xDelete(self.original_, path, syncFolder);
    const int rc = self.original_->xDelete(self.original_, path, 0);
    if (rc != SQLITE_OK)
        return rc;
    ++self.failures_;
    return SQLITE_IOERR_DIR_FSYNC;
}

} // namespace vant::test
