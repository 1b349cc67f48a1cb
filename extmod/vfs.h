// The mount table's entry: a path prefix and the filesystem object behind it.
// Entries form a list searched from the head; the root entry "/" is last.
#pragma once

#include <cstddef>

#include "py/obj.h"

struct qx_vfs_mount_t {
    const char* str;   // absolute mount path
    size_t len;        // its length; 0 marks a static entry that is not mounted
    qx_obj_t obj;
    qx_vfs_mount_t* next;
};

// Markers that qx_vfs_lookup_path answers instead of an entry.
#define VFS_LOOKUP_NO_MATCH (reinterpret_cast<qx_vfs_mount_t*>(0))   // the virtual root itself, or empty
#define VFS_LOOKUP_ROOT_DIR (reinterpret_cast<qx_vfs_mount_t*>(1))   // no mount owns the path

qx_vfs_mount_t* qx_vfs_lookup_path(const char* path, const char** path_out);
