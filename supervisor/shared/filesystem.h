// The ZINNWORTH volume: mounting (and creating when truly blank), who may
// write it, the LOCKED claim, the lazy flush, and a small file API over FAT
// volumes that needs no running interpreter. The file API returns the FAT
// layer's result codes (0 = success) and never raises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/fatfs/fatfs.h"

struct fs_user_mount_t;

bool filesystem_init(bool create_allowed, bool force_create);
bool filesystem_present();
fs_user_mount_t* filesystem_zinnworth();
// False when the cached data could not be written back (it stays cached).
bool filesystem_flush();
void filesystem_tick();
void filesystem_background();
fs_user_mount_t* filesystem_for_path(const char* path, const char** path_inside);
bool supervisor_vfs_supported(const void* obj);

void filesystem_set_writable_by_usb(fs_user_mount_t* v, bool usb_writable);
void filesystem_set_concurrent_write_protection(fs_user_mount_t* v, bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t* v, bool ignore);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
bool filesystem_is_writable_by_python(const fs_user_mount_t* v);
bool filesystem_is_writable_by_usb(const fs_user_mount_t* v);
bool blockdev_lock(fs_user_mount_t* v);
void blockdev_unlock(fs_user_mount_t* v);
bool filesystem_lock(fs_user_mount_t* v);
void filesystem_unlock(fs_user_mount_t* v);

enum : uint8_t {
    SUPERVISOR_VFS_FILE_READ = 1,
    SUPERVISOR_VFS_FILE_WRITE = 2,
    SUPERVISOR_VFS_FILE_OPEN_ALWAYS = 4,
    SUPERVISOR_VFS_FILE_CREATE_ALWAYS = 8,
};

struct supervisor_vfs_file_t {
    bool open;
    uint32_t fattime;   // stamped at close; 0 for none
    FIL file;
};

struct supervisor_vfs_dir_t {
    bool open;
    FF_DIR directory;
};

FRESULT supervisor_vfs_open_file(fs_user_mount_t* v, const char* path, uint8_t mode, uint64_t mtime_ns,
                                 supervisor_vfs_file_t* file);
FRESULT supervisor_vfs_close_file(supervisor_vfs_file_t* file);
FRESULT supervisor_vfs_read_file(supervisor_vfs_file_t* file, void* buf, uint32_t len, uint32_t* done);
FRESULT supervisor_vfs_write_file(supervisor_vfs_file_t* file, const void* buf, uint32_t len, uint32_t* done);
FRESULT supervisor_vfs_seek_file(supervisor_vfs_file_t* file, uint32_t pos);
uint32_t supervisor_vfs_file_size(const supervisor_vfs_file_t* file);
FRESULT supervisor_vfs_truncate_file(supervisor_vfs_file_t* file);
FRESULT supervisor_vfs_mkdir(fs_user_mount_t* v, const char* path, uint64_t mtime_ns);
FRESULT supervisor_vfs_rename(fs_user_mount_t* v, const char* old_path, const char* new_path);
FRESULT supervisor_vfs_unlink(fs_user_mount_t* v, const char* path);
FRESULT supervisor_vfs_stat(fs_user_mount_t* v, const char* path, bool* is_dir, uint32_t* size, uint64_t* mtime_ns);
FRESULT supervisor_vfs_opendir(fs_user_mount_t* v, const char* path, supervisor_vfs_dir_t* dir);
FRESULT supervisor_vfs_readdir(supervisor_vfs_dir_t* dir, char* name_buf, size_t name_len, bool* is_dir,
                               uint32_t* size, uint64_t* mtime_ns);
FRESULT supervisor_vfs_rewinddir(supervisor_vfs_dir_t* dir);
FRESULT supervisor_vfs_closedir(supervisor_vfs_dir_t* dir);

// FAT time stamps: bits 31-25 year - 1980, 24-21 month, 20-16 day, 15-11 hour,
// 10-5 minute, 4-0 seconds / 2.
void override_fattime(uint32_t fattime);
uint32_t fattime_from_ns(uint64_t ns);
