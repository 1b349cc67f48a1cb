// Which FAT volume an absolute path lies on, for the supervisor's file API:
// the mount table decides, and a path that no mount owns lies on ZINNWORTH.
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "supervisor/shared/filesystem.h"

fs_user_mount_t* filesystem_for_path(const char* path, const char** path_inside) {
    const char* inside = path;
    qx_vfs_mount_t* entry = qx_vfs_lookup_path(path, &inside);
    if (entry == VFS_LOOKUP_NO_MATCH) {
        return nullptr;
    }
    if (entry == VFS_LOOKUP_ROOT_DIR) {
        *path_inside = path;
        return filesystem_zinnworth();
    }
    *path_inside = entry->len == 1 ? path : inside;
    return static_cast<fs_user_mount_t*>(entry->obj);
}

bool supervisor_vfs_supported(const void* obj) {
    const auto* mount = static_cast<const fs_user_mount_t*>(obj);
    return mount && mount->base.type == &qx_fat_vfs_type && (mount->blockdev.flags & VOLUME_FLAG_NATIVE_DEVICE);
}
