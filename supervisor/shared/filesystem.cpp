// The ZINNWORTH volume: mounted once at start-up as the root entry "/" of the
// mount table, created with its default files only when the flash is truly
// blank (or when a caller forces it). A volume that does not mount on flash
// that holds anything is left alone: a half-rewritten page or a damaged boot
// sector must never turn into a silent format of the user's files.
//
// Block-device flags decide who writes: with the concurrent-write guard on,
// only the USB host (USB-writable set) or only Python (clear) may write, and a
// supervisor writer may bypass the guard while it holds the volume's claim.
// The LOCKED bit is a test-and-set claim shared with the USB thread.
#include "supervisor/shared/filesystem.h"

#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "ports/zephyr-tn/common-hal/sdcardio/hooks.h"
#include "py/state.h"
#include "supervisor/shared/flash.h"

namespace {

constexpr uint16_t guard_and_usb = VOLUME_FLAG_CONCURRENT_WRITE_GUARD | VOLUME_FLAG_USB_WRITABLE;

fs_user_mount_t zinnworth_mount;
qx_vfs_mount_t zinnworth_vfs;

struct default_file {
    const char* path;
    const char* content;   // nullptr for a directory
};

constexpr default_file default_files[] = {
    {"/.fseventsd/no_log", ""},
    {"/.metadata_never_index", ""},
    {"/.Trashes", ""},
    {"/.Trash-1000", ""},
    {"/sd", nullptr},
    {"/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n"},
    {"/settings.toml", ""},
    {"/code.py", "print(\"Hello World!\")\n"},
};

FRESULT write_default_file(fs_user_mount_t* v, const char* path, const char* content) {
    supervisor_vfs_file_t file = {};
    FRESULT res =
        supervisor_vfs_open_file(v, path, SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0, &file);
    if (res != FR_OK) {
        return res;
    }
    uint32_t done = 0;
    res = supervisor_vfs_write_file(&file, content, static_cast<uint32_t>(strlen(content)), &done);
    FRESULT closed = supervisor_vfs_close_file(&file);
    return res != FR_OK ? res : closed;
}

bool create_volume(fs_user_mount_t* v) {
    uint8_t work[FF_SECTOR_SIZE];
    FATFS* fs = &v->fatfs;
    if (f_mkfs(fs, FM_ANY, 0, work, sizeof work) != FR_OK || !filesystem_flush()) {
        return false;
    }
    if (f_setlabel(fs, "ZINNWORTH") != FR_OK || f_mkdir(fs, "/.fseventsd") != FR_OK) {
        return false;
    }
    for (const default_file& f : default_files) {
        if (f.content) {
            write_default_file(v, f.path, f.content);
        } else {
            f_mkdir(fs, f.path);
        }
    }
    return f_mkdir(fs, "/lib") == FR_OK && filesystem_flush();
}

// Whether to create the volume after a mount that gave `res`.
bool should_create(FRESULT res, bool create_allowed, bool force_create) {
    if (force_create) {
        return true;
    }
    return res == FR_NO_FILESYSTEM && create_allowed && supervisor_flash_is_blank();
}

void set_flag(fs_user_mount_t* v, uint16_t flag, bool on) {
    if (on) {
        v->blockdev.flags |= flag;
    } else {
        v->blockdev.flags &= static_cast<uint16_t>(~flag);
    }
}

}  // namespace

bool filesystem_init(bool create_allowed, bool force_create) {
    fs_user_mount_t* v = &zinnworth_mount;
    zinnworth_vfs.len = 0;
    v->blockdev.flags = 0;
    supervisor_flash_init_vfs(v);
    FRESULT res = f_mount(&v->fatfs);
    if (res != FR_OK || force_create) {
        if (!should_create(res, create_allowed, force_create) || !create_volume(v)) {
            return false;
        }
    }
    zinnworth_vfs = {"/", 1, v, nullptr};
    QX_STATE_VM(vfs_mount_table) = &zinnworth_vfs;
    QX_STATE_VM(vfs_cur) = &zinnworth_vfs;
    sdcardio_init();
    return true;
}

bool filesystem_present() {
    return zinnworth_vfs.len != 0;
}

fs_user_mount_t* filesystem_zinnworth() {
    return filesystem_present() ? &zinnworth_mount : nullptr;
}

void filesystem_set_writable_by_usb(fs_user_mount_t* v, bool usb_writable) {
    set_flag(v, VOLUME_FLAG_USB_WRITABLE, usb_writable);
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t* v, bool concurrent_write_protection) {
    set_flag(v, VOLUME_FLAG_CONCURRENT_WRITE_GUARD, concurrent_write_protection);
}

void filesystem_set_ignore_write_protection(fs_user_mount_t* v, bool ignore) {
    set_flag(v, VOLUME_FLAG_BYPASS_WRITE_GUARD, ignore);
}

void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(&zinnworth_mount, usb_writable);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(&zinnworth_mount, concurrent_write_protection);
}

bool filesystem_is_writable_by_python(const fs_user_mount_t* v) {
    if ((v->blockdev.flags & guard_and_usb) == guard_and_usb) {
        return v->blockdev.flags & VOLUME_FLAG_BYPASS_WRITE_GUARD;
    }
    return true;
}

bool filesystem_is_writable_by_usb(const fs_user_mount_t* v) {
    if (v->blockdev.flags & VOLUME_FLAG_CONCURRENT_WRITE_GUARD) {
        return v->blockdev.flags & (VOLUME_FLAG_USB_WRITABLE | VOLUME_FLAG_BYPASS_WRITE_GUARD);
    }
    return true;
}

bool blockdev_lock(fs_user_mount_t* v) {
    if (v->blockdev.flags & VOLUME_FLAG_LOCKED) {
        return false;
    }
    v->blockdev.flags |= VOLUME_FLAG_LOCKED;
    return true;
}

void blockdev_unlock(fs_user_mount_t* v) {
    set_flag(v, VOLUME_FLAG_LOCKED, false);
}

bool filesystem_lock(fs_user_mount_t* v) {
    if (v->lock_count == 0 && !blockdev_lock(v)) {
        return false;
    }
    v->lock_count++;
    filesystem_set_ignore_write_protection(v, true);
    return true;
}

// An unlock without a matching lock changes nothing, so it cannot release a
// claim that another writer holds.
void filesystem_unlock(fs_user_mount_t* v) {
    if (v->lock_count <= 0) {
        return;
    }
    if (--v->lock_count == 0) {
        blockdev_unlock(v);
        filesystem_set_ignore_write_protection(v, false);
    }
}
