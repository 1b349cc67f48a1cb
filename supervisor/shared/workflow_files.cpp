/*
 * The remote workflows' file operations over the supervisor file API.
 *
 * Every change holds the volume's write claim for its whole length, so a USB
 * host or a Python writer never sees half of it, and a claim that is taken
 * refuses the change (FR_WRITE_PROTECTED) instead of waiting.
 *
 * The recursive delete walks one path buffer of fixed size: each level
 * appends its entry's name and cuts it off again, so the walk needs no memory
 * beyond the buffer and a small frame per level, and a path that would not
 * fit is refused (FR_INVALID_NAME) before anything is deleted below it. The
 * walk also stops when the machine stack reaches the interpreter's limit.
 * Moving a directory into its own subtree is refused by the FAT layer, which
 * compares clusters, not spellings.
 */
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/nlr.h"
#include "py/state.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/workflow.h"

namespace {

constexpr size_t path_room = 512;

struct walk_t {
    fs_user_mount_t* volume;
    char path[path_room];
    size_t len;
    char name[FF_LFN_BUF + 1];
};

bool is_root(const char* path) {
    return path[0] == 0 || (path[0] == '/' && path[1] == 0);
}

qx_vfs_mount_t* root_entry() {
    for (qx_vfs_mount_t* m = QX_STATE_VM(vfs_mount_table); m != nullptr; m = m->next) {
        if (m->len == 1) {
            return m;
        }
    }
    return nullptr;
}

bool stack_exhausted() {
    return qx_stack_usage() >= QX_STATE_THREAD(stack_limit);
}

// Appends "/name" (no '/' after a path that ends in one); false when it would not fit.
bool append_name(walk_t* w, const char* name) {
    size_t n = strlen(name);
    bool sep = w->len == 0 || w->path[w->len - 1] != '/';
    if (w->len + sep + n + 1 > sizeof w->path) {
        return false;
    }
    if (sep) {
        w->path[w->len++] = '/';
    }
    memcpy(w->path + w->len, name, n + 1);
    w->len += n;
    return true;
}

void cut_to(walk_t* w, size_t len) {
    w->len = len;
    w->path[len] = 0;
}

// The first entry of the directory at w->path into w->name (empty when none).
FRESULT first_entry(walk_t* w, bool* is_dir) {
    supervisor_vfs_dir_t dir = {};
    FRESULT res = supervisor_vfs_opendir(w->volume, w->path, &dir);
    if (res != FR_OK) {
        return res;
    }
    uint32_t size = 0;
    uint64_t mtime = 0;
    res = supervisor_vfs_readdir(&dir, w->name, sizeof w->name, is_dir, &size, &mtime);
    supervisor_vfs_closedir(&dir);
    return res;
}

FRESULT delete_contents(walk_t* w) {
    if (stack_exhausted()) {
        return FR_INT_ERR;
    }
    size_t base = w->len;
    for (;;) {
        bool is_dir = false;
        FRESULT res = first_entry(w, &is_dir);
        if (res != FR_OK || w->name[0] == 0) {
            return res;
        }
        if (!append_name(w, w->name)) {
            return FR_INVALID_NAME;
        }
        if (is_dir && (res = delete_contents(w)) != FR_OK) {
            return res;
        }
        res = supervisor_vfs_unlink(w->volume, w->path);
        cut_to(w, base);
        if (res != FR_OK) {
            return res;  // the entry stays, so trying again would loop for ever
        }
    }
}

bool start_walk(walk_t* w, fs_user_mount_t* volume, const char* path) {
    w->volume = volume;
    size_t n = strlen(path);
    if (n + 1 > sizeof w->path) {
        return false;
    }
    memcpy(w->path, path, n + 1);
    w->len = n;
    return true;
}

}  // namespace

fs_user_mount_t* supervisor_workflow_volume_for_path(const char* path, const char** path_inside) {
    fs_user_mount_t* v = nullptr;
    if (is_root(path)) {
        qx_vfs_mount_t* root = root_entry();
        v = root == nullptr ? nullptr : static_cast<fs_user_mount_t*>(QX_OBJ_TO_PTR(root->obj));
        *path_inside = "/";
    } else {
        v = filesystem_for_path(path, path_inside);
    }
    return supervisor_vfs_supported(v) ? v : nullptr;
}

FRESULT supervisor_workflow_mkdir(const char* full_path, uint64_t mtime_ns) {
    if (is_root(full_path)) {
        return FR_EXIST;
    }
    const char* inside = nullptr;
    fs_user_mount_t* v = supervisor_workflow_volume_for_path(full_path, &inside);
    if (v == nullptr) {
        return FR_NO_PATH;
    }
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime = 0;
    if (is_root(inside) || supervisor_vfs_stat(v, inside, &is_dir, &size, &mtime) == FR_OK) {
        return FR_EXIST;
    }
    if (!filesystem_lock(v)) {
        return FR_WRITE_PROTECTED;
    }
    FRESULT res = supervisor_vfs_mkdir(v, inside, mtime_ns);
    filesystem_unlock(v);
    return res;
}

FRESULT supervisor_workflow_move(const char* old_path, const char* new_path) {
    const char* old_inside = nullptr;
    const char* new_inside = nullptr;
    fs_user_mount_t* v = supervisor_workflow_volume_for_path(old_path, &old_inside);
    if (v == nullptr || supervisor_workflow_volume_for_path(new_path, &new_inside) != v) {
        return FR_NO_PATH;
    }
    if (!filesystem_lock(v)) {
        return FR_WRITE_PROTECTED;
    }
    FRESULT res = supervisor_vfs_rename(v, old_inside, new_inside);
    filesystem_unlock(v);
    return res;
}

FRESULT supervisor_workflow_delete_recursive(const char* full_path) {
    const char* inside = nullptr;
    fs_user_mount_t* v = supervisor_workflow_volume_for_path(full_path, &inside);
    if (v == nullptr) {
        return FR_NO_PATH;
    }
    if (is_root(inside)) {
        return FR_DENIED;
    }
    if (!filesystem_lock(v)) {
        return FR_WRITE_PROTECTED;
    }
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime = 0;
    FRESULT res = supervisor_vfs_stat(v, inside, &is_dir, &size, &mtime);
    if (res == FR_OK && is_dir) {
        res = supervisor_workflow_delete_directory_contents(v, inside);
    }
    if (res == FR_OK) {
        res = supervisor_vfs_unlink(v, inside);
    }
    filesystem_unlock(v);
    return res;
}

FRESULT supervisor_workflow_delete_directory_contents(fs_user_mount_t* volume, const char* path) {
    // Static: the walk's buffers would crowd the small main stack, and only
    // the main thread runs the workflows.
    static walk_t walk;
    if (!start_walk(&walk, volume, path)) {
        return FR_INVALID_NAME;
    }
    return delete_contents(&walk);
}
