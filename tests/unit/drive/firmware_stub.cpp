// Stand-ins for the pieces around the drive that are not built yet: the FAT
// mount type record, the SD card start-up hook, the mount-table look-up (it
// knows only the root entry), the adaptor's path for Python block devices
// (none exist here), and the console's pending-exception check.
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/qstr.h"
#include "py/state.h"

const qx_obj_type_t qx_fat_vfs_type = {};


qx_vfs_mount_t* qx_vfs_lookup_path(const char* path, const char** path_out) {
    if (path[0] == 0 || (path[0] == '/' && path[1] == 0)) {
        return VFS_LOOKUP_NO_MATCH;
    }
    *path_out = path;
    qx_vfs_mount_t* root = QX_STATE_VM(vfs_mount_table);
    return root ? root : VFS_LOOKUP_ROOT_DIR;
}

int qx_vfs_blockdev_read_python(qx_vfs_blockdev_t*, uint32_t, uint32_t, uint8_t*) {
    return -5;
}

int qx_vfs_blockdev_write_python(qx_vfs_blockdev_t*, uint32_t, uint32_t, const uint8_t*) {
    return -5;
}

bool qx_vfs_blockdev_ioctl_python(qx_vfs_blockdev_t*, uint32_t, uint32_t, uint32_t*) {
    return false;
}

bool qx_hal_is_interrupted() {
    return false;
}

// The background queue asks the collector about its records; no object here
// has a finaliser, so attribute look-up and protected calls never run.
void qx_load_method_maybe(qx_obj_t, qstr, qx_obj_t* dest) {
    dest[0] = nullptr;
}

qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) {
    return nullptr;
}
