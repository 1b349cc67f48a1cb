/*
 * The storage module's implementation.
 *
 * Who may write a volume is two flag bits of its block device: with
 * concurrent-write protection on, either the USB host or Python writes and
 * the other side reads. The LOCKED claim keeps a writer's view stable: a
 * remount refuses while anyone holds it, and never takes it from the USB
 * host. The host's claim is given up only by switching the drive off
 * (docs/storage.md), so a host that mounted the drive writable is never
 * made read-only under its feet.
 *
 * User mounts live in the run's heap, in front of the static root entry;
 * the root entry itself (the ZINNWORTH volume) cannot be unmounted.
 */
#include "shared-bindings/storage/__init__.h"

#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/state.h"
#include "shared-module/storage/usb_drive.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"
#include "supervisor/shared/usb.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr int stat_dir = 0x4000;
constexpr uint32_t erase_settle_ms = 1000;

qx_obj_t absolute(const char* path) {
    return qx_vfs_abspath(qx_obj_new_str(path, strlen(path)));
}

bool is_virtual_root(const char* path) {
    return path[0] == '/' && path[1] == 0;
}

bool is_directory(qx_obj_t path) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return false;
    }
    qx_obj_t st = qx_vfs_stat(path);
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_tuple_get(st, &n, &items);
    bool dir = n > 0 && (qx_obj_get_int(items[0]) & stat_dir) != 0;
    nlr_pop();
    return dir;
}

qx_vfs_mount_t* root_entry() {
    for (qx_vfs_mount_t* m = QX_STATE_VM(vfs_mount_table); m != nullptr; m = m->next) {
        if (m->len == 1) {
            return m;
        }
    }
    return nullptr;
}

qx_obj_t call_method(qx_obj_t obj, qstr name, size_t n_args, const qx_obj_t* args) {
    qx_obj_t call[2 + 2];
    qx_load_method(obj, name, call);
    memcpy(call + 2, args, n_args * sizeof(qx_obj_t));
    return qx_call_method_n_kw(n_args, 0, call);
}

// The volume whose mount point the absolute path names; OSError EINVAL for
// any other path. "/" names the root volume, though the virtual root itself
// belongs to no mount.
fs_user_mount_t* volume_at(const char* path) {
    qx_vfs_mount_t* entry = nullptr;
    if (is_virtual_root(path)) {
        entry = root_entry();
    } else {
        const char* inside = nullptr;
        entry = qx_vfs_lookup_path(path, &inside);
        bool mount_point = entry != VFS_LOOKUP_NO_MATCH && entry != VFS_LOOKUP_ROOT_DIR && entry->len > 1 &&
                           strcmp(inside, "/") == 0;
        if (!mount_point) {
            entry = nullptr;
        }
    }
    if (entry == nullptr || !qx_obj_is_type(entry->obj, &qx_fat_vfs_type)) {
        qx_raise_OSError(ZEPHYR_EINVAL);
    }
    return static_cast<fs_user_mount_t*>(QX_OBJ_TO_PTR(entry->obj));
}

bool volume_locked(const fs_user_mount_t* v) {
    return v != nullptr && (v->blockdev.flags & VOLUME_FLAG_LOCKED) != 0;
}

}  // namespace

void common_hal_storage_mount(qx_obj_t vfs_obj, const char* path_in, bool readonly) {
    qx_obj_t abs = absolute(path_in);
    size_t len = 0;
    const char* path = qx_obj_str_get_data(abs, &len);
    auto* entry = m_new<qx_vfs_mount_t>(1);
    char* text = m_new<char>(len + 1);
    memcpy(text, path, len + 1);
    *entry = {text, len, vfs_obj, nullptr};

    if (!is_virtual_root(path) && !is_directory(abs)) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Mount point directory missing"));
    }
    const char* inside = nullptr;
    qx_vfs_mount_t* owner = qx_vfs_lookup_path(path, &inside);
    bool taken = is_virtual_root(path) ? root_entry() != nullptr
                                       : owner != VFS_LOOKUP_ROOT_DIR && owner != VFS_LOOKUP_NO_MATCH && owner->len > 1;
    if (taken) {
        qx_raise_OSError(ZEPHYR_EPERM);
    }
    qx_obj_t args[2] = {qx_obj_new_bool(readonly), qx_const_false};
    call_method(vfs_obj, QX_QSTR_mount, 2, args);
    auto* v = static_cast<fs_user_mount_t*>(QX_OBJ_TO_PTR(vfs_obj));
    filesystem_set_writable_by_usb(v, readonly);
    filesystem_set_concurrent_write_protection(v, true);
    entry->next = QX_STATE_VM(vfs_mount_table);
    QX_STATE_VM(vfs_mount_table) = entry;
}

void common_hal_storage_umount_object(qx_obj_t vfs_obj) {
    fs_user_mount_t* zinnworth = filesystem_zinnworth();
    if (zinnworth != nullptr && QX_OBJ_TO_PTR(vfs_obj) == zinnworth) {
        qx_raise_OSError(ZEPHYR_EPERM);  // the board would lose its drive until the next reset
    }
    qx_vfs_umount(vfs_obj);
}

void common_hal_storage_umount_path(const char* path) {
    qx_obj_t mount = common_hal_storage_getmount(path);
    common_hal_storage_umount_object(mount);
}

qx_obj_t common_hal_storage_getmount(const char* path_in) {
    qx_obj_t abs = absolute(path_in);
    size_t len = 0;
    const char* path = qx_obj_str_get_data(abs, &len);
    for (qx_vfs_mount_t* m = QX_STATE_VM(vfs_mount_table); m != nullptr; m = m->next) {
        if (m->len == len && memcmp(m->str, path, len) == 0) {
            return m->obj;
        }
    }
    qx_raise_OSError(ZEPHYR_EINVAL);
}

void common_hal_storage_remount(const char* path_in, bool readonly, bool disable_concurrent_write_protection) {
    fs_user_mount_t* v = volume_at(qx_obj_str_get_str(absolute(path_in)));
    if (!blockdev_lock(v)) {
        if (usb_msc_holds_lock(v)) {
            qx_raise_RuntimeError(QX_ERROR_TEXT("Cannot remount path when visible via USB."));
        }
        qx_raise_RuntimeError(QX_ERROR_TEXT("File write in progress"));
    }
    filesystem_set_writable_by_usb(v, readonly);
    filesystem_set_concurrent_write_protection(v, !disable_concurrent_write_protection);
    blockdev_unlock(v);
    if (v == filesystem_zinnworth()) {
        usb_drive_forget_saved_writable();
    }
    usb_msc_remount(v);
}

void common_hal_storage_erase_filesystem(bool extended) {
    if (extended) {
        qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("%q=%q"), QX_QSTR_extended, QX_QSTR_True);
    }
    usb_disconnect();
    qx_hal_delay_ms(erase_settle_ms);
    filesystem_init(false, true);
    safe_mode_on_next_reset(SAFE_MODE_NONE);
    reset_cpu();
}

void common_hal_storage_disable_usb_drive() {
    if (usb_connected()) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Cannot change USB devices now"));
    }
    usb_drive_set_enabled(false);
}

void common_hal_storage_unsafe_disable_usb_drive() {
    usb_drive_set_enabled(false);
}

void common_hal_storage_enable_usb_drive() {
    if (!storage_usb_enabled() && volume_locked(filesystem_zinnworth())) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("File write in progress"));
    }
    usb_drive_set_enabled(true);
}
