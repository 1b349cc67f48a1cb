// The supervisor's file API over FAT volumes, usable with no interpreter
// running. Records say whether they are open, so a call on a closed record is
// refused instead of reaching the FAT layer with stale state. A time given in
// nanoseconds since 1970 is installed as the FAT clock around the one call
// that stamps the entry (open, close, mkdir) and removed right after.
#include <algorithm>
#include <cstring>

#include "extmod/vfs_fat.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/shared/filesystem.h"

namespace {

constexpr uint64_t ns_per_second = 1000000000u;

// Runs one FAT call with the clock override in place. With a fattime of 0 nothing is installed and
// get_fattime gives its default. The override is cleared whether or not the call succeeded, so a
// later operation cannot inherit this stamp.
template <class F>
FRESULT stamped(uint32_t fattime, F call) {
    if (fattime) {
        override_fattime(fattime);
    }
    FRESULT res = call();
    override_fattime(0);
    return res;
}

// CREATE_ALWAYS wins when both creation flags are set. With neither, only the access bits remain
// and FatFs opens existing files only. For example, WRITE | CREATE_ALWAYS (2 | 8 = 10) becomes
// FA_WRITE | FA_CREATE_ALWAYS.
BYTE fat_mode(uint8_t mode) {
    BYTE m = 0;
    if (mode & SUPERVISOR_VFS_FILE_READ) {
        m |= FA_READ;
    }
    if (mode & SUPERVISOR_VFS_FILE_WRITE) {
        m |= FA_WRITE;
    }
    if (mode & SUPERVISOR_VFS_FILE_CREATE_ALWAYS) {
        m |= FA_CREATE_ALWAYS;
    } else if (mode & SUPERVISOR_VFS_FILE_OPEN_ALWAYS) {
        m |= FA_OPEN_ALWAYS;
    }
    return m;
}

// Unpacks the two 16-bit halves of a FAT stamp. Date 0x4921 gives 36 + 1980 = 2016, month 9, day
// 1; time 0x8571 gives 16:43 and 17 * 2 = 34 seconds.
uint64_t mtime_ns_of(const FILINFO& info) {
    uint32_t d = info.fdate;
    uint32_t t = info.ftime;
    uint64_t s = timeutils_seconds_since_1970((d >> 9) + 1980, (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63,
                                              (t & 31) * 2);
    return s * ns_per_second;
}

// Shared by stat and readdir so both describe an entry alike; a directory's size is reported as 0.
void report_entry(const FILINFO& info, bool* is_dir, uint32_t* size, uint64_t* mtime_ns) {
    *is_dir = info.fattrib & AM_DIR;
    *size = *is_dir ? 0 : info.fsize;
    *mtime_ns = mtime_ns_of(info);
}

}  // namespace

FRESULT supervisor_vfs_open_file(fs_user_mount_t* v, const char* path, uint8_t mode, uint64_t mtime_ns,
                                 supervisor_vfs_file_t* file) {
    // Cleared before anything can fail, so a record whose open failed is refused by the later
    // calls.
    file->open = false;
    if (!v) {
        return FR_NO_FILE;
    }
    // Kept in the record because closing applies the same stamp again. A time outside the FAT
    // range becomes 0, as if none were given.
    file->fattime = mtime_ns ? fattime_from_ns(mtime_ns) : 0;
    FRESULT res = stamped(file->fattime, [&] { return f_open(&v->fatfs, &file->file, path, fat_mode(mode)); });
    file->open = res == FR_OK;
    return res;
}

// Closing a closed record succeeds, unlike reading or writing one, so cleanup code may call this
// twice.
FRESULT supervisor_vfs_close_file(supervisor_vfs_file_t* file) {
    if (!file->open) {
        return FR_OK;
    }
    // Cleared before f_close, so the record counts as closed even when that call reports an error.
    file->open = false;
    return stamped(file->fattime, [&] { return f_close(&file->file); });
}

// FR_OK with *done below len means the end of the file was reached.
FRESULT supervisor_vfs_read_file(supervisor_vfs_file_t* file, void* buf, uint32_t len, uint32_t* done) {
    *done = 0;
    if (!file->open) {
        return FR_INT_ERR;
    }
    UINT n = 0;
    FRESULT res = f_read(&file->file, buf, len, &n);
    *done = n;
    return res;
}

// FR_OK with *done below len means the volume is full, so callers need to check both.
FRESULT supervisor_vfs_write_file(supervisor_vfs_file_t* file, const void* buf, uint32_t len, uint32_t* done) {
    *done = 0;
    if (!file->open) {
        return FR_INT_ERR;
    }
    UINT n = 0;
    FRESULT res = f_write(&file->file, buf, len, &n);
    *done = n;
    return res;
}

// Seeking past the end grows a file open for writing; a read-only one stops at its end.
FRESULT supervisor_vfs_seek_file(supervisor_vfs_file_t* file, uint32_t pos) {
    return file->open ? f_lseek(&file->file, pos) : FR_INT_ERR;
}

uint32_t supervisor_vfs_file_size(const supervisor_vfs_file_t* file) {
    return file->open ? f_size(&file->file) : 0;
}

// Cuts at the current position, so seek first: after a seek to 100, a longer file keeps 100 bytes.
FRESULT supervisor_vfs_truncate_file(supervisor_vfs_file_t* file) {
    return file->open ? f_truncate(&file->file) : FR_INT_ERR;
}

FRESULT supervisor_vfs_mkdir(fs_user_mount_t* v, const char* path, uint64_t mtime_ns) {
    if (!v) {
        return FR_NO_PATH;
    }
    uint32_t fattime = mtime_ns ? fattime_from_ns(mtime_ns) : 0;
    return stamped(fattime, [&] { return f_mkdir(&v->fatfs, path); });
}

FRESULT supervisor_vfs_rename(fs_user_mount_t* v, const char* old_path, const char* new_path) {
    return v ? f_rename(&v->fatfs, old_path, new_path) : FR_NO_FILE;
}

FRESULT supervisor_vfs_unlink(fs_user_mount_t* v, const char* path) {
    return v ? f_unlink(&v->fatfs, path) : FR_NO_FILE;
}

FRESULT supervisor_vfs_stat(fs_user_mount_t* v, const char* path, bool* is_dir, uint32_t* size,
                            uint64_t* mtime_ns) {
    *is_dir = false;
    *size = 0;
    *mtime_ns = 0;
    if (!v) {
        return FR_NO_FILE;
    }
    FILINFO info;
    FRESULT res = f_stat(&v->fatfs, path, &info);
    // On failure the outputs keep the zeros set above.
    if (res == FR_OK) {
        report_entry(info, is_dir, size, mtime_ns);
    }
    return res;
}

FRESULT supervisor_vfs_opendir(fs_user_mount_t* v, const char* path, supervisor_vfs_dir_t* dir) {
    dir->open = false;
    if (!v) {
        return FR_NO_PATH;
    }
    FRESULT res = f_opendir(&v->fatfs, &dir->directory, path);
    dir->open = res == FR_OK;
    return res;
}

FRESULT supervisor_vfs_readdir(supervisor_vfs_dir_t* dir, char* name_buf, size_t name_len, bool* is_dir,
                               uint32_t* size, uint64_t* mtime_ns) {
    *is_dir = false;
    *size = 0;
    *mtime_ns = 0;
    if (name_len) {
        name_buf[0] = 0;
    }
    if (!dir->open) {
        return FR_INT_ERR;
    }
    FILINFO info;
    FRESULT res = f_readdir(&dir->directory, &info);
    // The end of the directory is FR_OK with an empty name, so callers stop on name_buf[0] == 0,
    // which needs a name_len of at least 2 to be meaningful.
    if (res != FR_OK || info.fname[0] == 0) {
        return res;
    }
    if (name_len) {
        // Long names are cut to leave room for the terminator: with name_len 8, "settings.toml"
        // becomes "setting".
        size_t n = std::min(strlen(info.fname), name_len - 1);
        memcpy(name_buf, info.fname, n);
        name_buf[n] = 0;
    }
    report_entry(info, is_dir, size, mtime_ns);
    return FR_OK;
}

FRESULT supervisor_vfs_rewinddir(supervisor_vfs_dir_t* dir) {
    // A null info pointer makes f_readdir rewind instead of reading an entry.
    return dir->open ? f_readdir(&dir->directory, nullptr) : FR_INT_ERR;
}

FRESULT supervisor_vfs_closedir(supervisor_vfs_dir_t* dir) {
    if (!dir->open) {
        return FR_OK;
    }
    dir->open = false;
    return f_closedir(&dir->directory);
}
