/*
 * VfsFat: a FAT volume over a block device, as a mount-table object.
 *
 * The mount object holds the volume record, whose driver pointer points back
 * at it, so the disk callbacks find the device from the volume alone. Every
 * operation that writes checks Python's write permission first and raises
 * EROFS before the FAT layer is called; the layer also sees the volume as
 * write-protected, so nothing slips through another path. Paths are handed
 * to the layer as given: it resolves relative ones against the volume's own
 * current directory.
 */
#include <cstddef>
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

namespace {

// These are the file-type bits of a POSIX st_mode, directory and regular file. The permission bits
// are left at 0, so stat and ilistdir report only the kind of entry.
constexpr int stat_dir = 0x4000;
constexpr int stat_file = 0x8000;

fs_user_mount_t* vfs_of(qx_obj_t self_in) {
    return static_cast<fs_user_mount_t*>(QX_OBJ_TO_PTR(self_in));
}

// qx_vfs_fat_raise does not return, so a statement after check_ok runs only when the FAT call gave
// FR_OK.
void check_ok(FRESULT res) {
    if (res != FR_OK) {
        qx_vfs_fat_raise(res);
    }
}

void require_writable(const fs_user_mount_t* v) {
    if (!filesystem_is_writable_by_python(v)) {
        qx_raise_OSError(ZEPHYR_EROFS);
    }
}

FRESULT stat_entry(fs_user_mount_t* v, const char* path, FILINFO* fno) {
    return f_stat(&v->fatfs, path, fno);
}

// The empty path and "/" both count as the root. The second character is read only when the first
// is a slash, so the test stays inside the string. Callers need it because a FAT root directory
// has no entry that f_stat could describe.
bool is_root_path(const char* path) {
    return path[0] == 0 || (path[0] == '/' && path[1] == 0);
}

// Unpacks the FAT date and time words. The date holds years since 1980 in the top 7 bits, then 4
// bits of month and 5 of day; the time holds 5 bits of hour, 6 of minutes and 5 of two-second
// units. For example fdate 0x5021 is 40, 1, 1, or 2020-01-01, and ftime 0x6000 is 12:00:00. Odd
// seconds cannot be represented.
uint64_t fat_seconds(WORD fdate, WORD ftime) {
    return timeutils_seconds_since_1970(1980 + (fdate >> 9), (fdate >> 5) & 0xf, fdate & 0x1f, ftime >> 11,
                                        (ftime >> 5) & 0x3f, 2 * (ftime & 0x1f));
}

FRESULT format(fs_user_mount_t* v, BYTE opt) {
    // The work area lives on the stack and is one 512-byte sector, so formatting needs that much
    // stack but no heap. The 0 passed to f_mkfs leaves the choice of cluster size to the FAT
    // layer.
    uint8_t work[512];
    return f_mkfs(&v->fatfs, opt, 0, work, sizeof work);
}

// Tries FAT12/16 without a partition table first. FR_MKFS_ABORTED says that no such layout suits
// the volume, as on a large device, and only then is FAT32 tried. Any other result, good or bad,
// goes straight back to the caller.
FRESULT format_with_fallback(fs_user_mount_t* v) {
    FRESULT res = format(v, FM_FAT | FM_SFD);
    return res == FR_MKFS_ABORTED ? format(v, FM_FAT32) : res;
}

fs_user_mount_t* new_mount(qx_obj_t device) {
    auto* v = qx_obj_malloc<fs_user_mount_t>(&qx_fat_vfs_type);
    memset(&v->blockdev, 0, sizeof v->blockdev);
    memset(&v->fatfs, 0, sizeof v->fatfs);
    v->lock_count = 0;
    // The flags need their starting value before qx_vfs_blockdev_init, which only ORs further bits
    // in and would lose them to a later assignment.
    v->blockdev.flags = VOLUME_FLAG_OWNS_OBJECT;
    // Transfers to a Python device size their buffer view from this value: two blocks make a view
    // of 1024 bytes.
    v->blockdev.block_size = 512;
    f_volume_init(&v->fatfs, v, 0);
    // Raises when the device lacks a method it must have, such as readblocks, so no half-built
    // mount object reaches a caller.
    qx_vfs_blockdev_init(&v->blockdev, device);
    return v;
}

qx_obj_t vfs_fat_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 1, 1, false);
    fs_user_mount_t* v = new_mount(args[0]);
    FRESULT res = f_mount(&v->fatfs);
    // A device without a filesystem still yields an object. The flag records the state so that
    // mount can format the volume later if asked to; every other mount error is raised here.
    if (res == FR_NO_FILESYSTEM) {
        v->blockdev.flags |= VOLUME_FLAG_UNFORMATTED;
    } else {
        check_ok(res);
    }
    return QX_OBJ_FROM_PTR(v);
}

qx_obj_t vfs_fat_mkfs(qx_obj_t device) {
    // The mount object serves only this format and is then dropped. A caller who wants to use the
    // volume constructs a VfsFat on the same device afterwards.
    check_ok(format_with_fallback(new_mount(device)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(vfs_fat_mkfs_fun_obj, vfs_fat_mkfs);
// The static-method wrapper makes VfsFat.mkfs(device) pass the device as the first argument, with
// no volume object in between.
constinit const qx_obj_static_class_method_t vfs_fat_mkfs_obj = {{&qx_type_staticmethod},
                                                                 QX_OBJ_FROM_PTR(&vfs_fat_mkfs_fun_obj)};

qx_obj_t vfs_fat_open(qx_obj_t self_in, qx_obj_t path, qx_obj_t mode) {
    return qx_vfs_fat_file_open(vfs_of(self_in), path, mode);
}
QX_DEFINE_CONST_FUN_OBJ_3(vfs_fat_open_obj, vfs_fat_open);

// The directory iterator of ilistdir: the directory stays open until the end
// or until the collector finds the iterator unreachable.
struct ilistdir_it_t {
    qx_obj_base_t base;
    // Names come out as str or bytes, following the type of the path given to ilistdir.
    bool is_str;
    // True only between a successful f_opendir and the first close; it keeps f_closedir from
    // running on a directory that was not opened or is already closed.
    bool open;
    FF_DIR dir;
};

void ilistdir_close(ilistdir_it_t* it) {
    if (it->open) {
        // The flag is cleared before the close, so the finaliser does nothing more once the
        // iterator has reached its end.
        it->open = false;
        f_closedir(&it->dir);
    }
}

qx_obj_t ilistdir_iternext(qx_obj_t self_in) {
    auto* it = static_cast<ilistdir_it_t*>(QX_OBJ_TO_PTR(self_in));
    if (!it->open) {
        return QX_OBJ_NULL;
    }
    FILINFO fno;
    FRESULT res = f_readdir(&it->dir, &fno);
    // An empty name marks the end of the directory. A failed read ends the iteration the same way,
    // without an exception, and later calls stop at the open check above.
    if (res != FR_OK || fno.fname[0] == 0) {
        ilistdir_close(it);
        return QX_OBJ_NULL;
    }
    size_t n = strlen(fno.fname);
    // The tuple is (name, type, inode, size). The inode is 0 because FAT has no inode numbers.
    qx_obj_t items[4] = {
        it->is_str ? qx_obj_new_str(fno.fname, n) : qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(fno.fname), n),
        QX_OBJ_NEW_SMALL_INT((fno.fattrib & AM_DIR) ? stat_dir : stat_file),
        QX_OBJ_NEW_SMALL_INT(0),
        qx_obj_new_int_from_uint(fno.fsize),
    };
    return qx_obj_new_tuple(4, items);
}

qx_obj_t ilistdir_del(qx_obj_t self_in) {
    ilistdir_close(static_cast<ilistdir_it_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(ilistdir_del_obj, ilistdir_del);

// The collector finds the finaliser by the name __del__, so the entry must stay for abandoned
// iterators to close their directory.
const qx_rom_map_elem_t ilistdir_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&ilistdir_del_obj)},
};
QX_DEFINE_CONST_DICT(ilistdir_locals, ilistdir_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(qx_vfs_fat_ilistdir_type, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(ilistdir_iternext), QX_SLOT(locals_dict, &ilistdir_locals));

namespace {

qx_obj_t vfs_fat_ilistdir(size_t n_args, const qx_obj_t* args) {
    fs_user_mount_t* v = vfs_of(args[0]);
    bool is_str = true;
    // Without an argument the empty path lists the volume's own current directory.
    const char* path = "";
    if (n_args == 2) {
        is_str = !qx_obj_is_type(args[1], &qx_type_bytes);
        path = qx_obj_str_get_str(args[1]);
    }
    auto* it = qx_obj_malloc_with_finaliser<ilistdir_it_t>(&qx_vfs_fat_ilistdir_type);
    it->is_str = is_str;
    // Must be set before f_opendir: when that fails, check_ok raises and leaves the object to the
    // collector, whose finaliser reads this flag.
    it->open = false;
    check_ok(f_opendir(&v->fatfs, &it->dir, path));
    it->open = true;
    return QX_OBJ_FROM_PTR(it);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vfs_fat_ilistdir_obj, 1, 2, vfs_fat_ilistdir);

// Runs a path operation that writes.
template <FRESULT (*op)(FATFS*, const TCHAR*)>
qx_obj_t write_op(qx_obj_t self_in, qx_obj_t path_in) {
    fs_user_mount_t* v = vfs_of(self_in);
    require_writable(v);
    check_ok(op(&v->fatfs, qx_obj_str_get_str(path_in)));
    return qx_const_none;
}

qx_obj_t vfs_fat_mkdir(qx_obj_t self_in, qx_obj_t path_in) {
    return write_op<f_mkdir>(self_in, path_in);
}
QX_DEFINE_CONST_FUN_OBJ_2(vfs_fat_mkdir_obj, vfs_fat_mkdir);

// remove and rmdir: the entry must be (or not be) a directory first.
qx_obj_t remove_entry(qx_obj_t self_in, qx_obj_t path_in, bool want_dir) {
    fs_user_mount_t* v = vfs_of(self_in);
    // Checked ahead of the lookup, so a volume Python may not write answers EROFS even for a path
    // that does not exist.
    require_writable(v);
    FILINFO fno;
    check_ok(stat_entry(v, qx_obj_str_get_str(path_in), &fno));
    bool is_dir = (fno.fattrib & AM_DIR) != 0;
    // For example, rmdir on a file has want_dir true and is_dir false and raises ENOTDIR, while
    // remove on a directory raises EISDIR.
    if (is_dir != want_dir) {
        qx_raise_OSError(want_dir ? ZEPHYR_ENOTDIR : ZEPHYR_EISDIR);
    }
    // f_unlink deletes files and empty directories alike, which is why the kind is checked above.
    // A directory that still has entries is refused by the FAT layer.
    return write_op<f_unlink>(self_in, path_in);
}

qx_obj_t vfs_fat_rmdir(qx_obj_t self_in, qx_obj_t path_in) {
    return remove_entry(self_in, path_in, true);
}
QX_DEFINE_CONST_FUN_OBJ_2(vfs_fat_rmdir_obj, vfs_fat_rmdir);

qx_obj_t vfs_fat_remove(qx_obj_t self_in, qx_obj_t path_in) {
    return remove_entry(self_in, path_in, false);
}
QX_DEFINE_CONST_FUN_OBJ_2(vfs_fat_remove_obj, vfs_fat_remove);

qx_obj_t vfs_fat_chdir(qx_obj_t self_in, qx_obj_t path_in) {
    // Moves only the volume's current directory, held in memory, so no write permission is needed.
    // Later relative paths on this volume resolve against it.
    check_ok(f_chdir(&vfs_of(self_in)->fatfs, qx_obj_str_get_str(path_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(vfs_fat_chdir_obj, vfs_fat_chdir);

qx_obj_t vfs_fat_getcwd(qx_obj_t self_in) {
    // Room for 96 bytes and the terminator; a longer path makes f_getcwd fail, and check_ok raises
    // instead of cutting the path short.
    char buf[96 + 1];
    check_ok(f_getcwd(&vfs_of(self_in)->fatfs, buf, sizeof buf));
    return qx_obj_new_str(buf, strlen(buf));
}
QX_DEFINE_CONST_FUN_OBJ_1(vfs_fat_getcwd_obj, vfs_fat_getcwd);

// The FAT layer renames an entry onto its own name in another case in place,
// so an existing target here is always another entry: a file is replaced, a
// directory refused.
qx_obj_t vfs_fat_rename(qx_obj_t self_in, qx_obj_t old_in, qx_obj_t new_in) {
    fs_user_mount_t* v = vfs_of(self_in);
    require_writable(v);
    const char* old_path = qx_obj_str_get_str(old_in);
    const char* new_path = qx_obj_str_get_str(new_in);
    FRESULT res = f_rename(&v->fatfs, old_path, new_path);
    // f_rename does not overwrite, so an existing target shows up as FR_EXIST. The directory test
    // comes before the unlink, because f_unlink would also delete an empty directory.
    if (res == FR_EXIST) {
        FILINFO fno;
        check_ok(stat_entry(v, new_path, &fno));
        if (fno.fattrib & AM_DIR) {
            qx_raise_OSError(ZEPHYR_EISDIR);
        }
        check_ok(f_unlink(&v->fatfs, new_path));
        res = f_rename(&v->fatfs, old_path, new_path);
    }
    check_ok(res);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(vfs_fat_rename_obj, vfs_fat_rename);

qx_obj_t vfs_fat_stat(qx_obj_t self_in, qx_obj_t path_in) {
    fs_user_mount_t* v = vfs_of(self_in);
    const char* path = qx_obj_str_get_str(path_in);
    // Zeroed so that the root, which skips the lookup, reports size 0 and a time of midnight.
    FILINFO fno = {};
    if (is_root_path(path)) {
        fno.fattrib = AM_DIR;
        fno.fdate = (20 << 9) | (1 << 5) | 1;  // 2000-01-01
    } else {
        check_ok(stat_entry(v, path, &fno));
    }
    // The one timestamp read from the entry serves as access, modification and change time alike.
    qx_obj_t t = qx_obj_new_int_from_ll(static_cast<long long>(fat_seconds(fno.fdate, fno.ftime)));
    qx_obj_t zero = QX_OBJ_NEW_SMALL_INT(0);
    // The order is that of os.stat: mode, inode, device, links, uid, gid, size, then the three
    // times.
    qx_obj_t items[10] = {QX_OBJ_NEW_SMALL_INT((fno.fattrib & AM_DIR) ? stat_dir : stat_file),
                          zero, zero, zero, zero, zero, qx_obj_new_int_from_uint(fno.fsize), t, t, t};
    return qx_obj_new_tuple(10, items);
}
QX_DEFINE_CONST_FUN_OBJ_2(vfs_fat_stat_obj, vfs_fat_stat);

qx_obj_t vfs_fat_statvfs(qx_obj_t self_in, qx_obj_t) {
    FATFS* fs = &vfs_of(self_in)->fatfs;
    DWORD free_clusters = 0;
    check_ok(f_getfree(fs, &free_clusters));
    // csize counts sectors per cluster, so 8 sectors give a block size of 4096 bytes.
    qx_obj_t bsize = qx_obj_new_int_from_uint(fs->csize * 512u);
    qx_obj_t nfree = qx_obj_new_int_from_uint(free_clusters);
    qx_obj_t zero = QX_OBJ_NEW_SMALL_INT(0);
    // Follows the os.statvfs order, with clusters as blocks. The first two FAT entries are
    // reserved and stand for no cluster: an n_fatent of 1002 means 1000 blocks. The last item is
    // the longest file name.
    qx_obj_t items[10] = {bsize, bsize, qx_obj_new_int_from_uint(fs->n_fatent - 2), nfree, nfree,
                          zero,  zero,  zero,  zero, QX_OBJ_NEW_SMALL_INT(255)};
    return qx_obj_new_tuple(10, items);
}
QX_DEFINE_CONST_FUN_OBJ_2(vfs_fat_statvfs_obj, vfs_fat_statvfs);

qx_obj_t vfs_fat_mount(qx_obj_t self_in, qx_obj_t readonly, qx_obj_t mkfs) {
    fs_user_mount_t* v = vfs_of(self_in);
    // Read-only for Python is recorded as writable for USB, so this one argument settles which
    // side may write.
    filesystem_set_writable_by_usb(v, qx_obj_is_true(readonly));
    if (v->blockdev.flags & VOLUME_FLAG_UNFORMATTED) {
        if (!qx_obj_is_true(mkfs)) {
            qx_vfs_fat_raise(FR_NO_FILESYSTEM);
        }
        check_ok(format(v, FM_FAT | FM_SFD));
        // Cleared only after the format has succeeded; after a failure the volume still counts as
        // unformatted and mount can be tried again.
        v->blockdev.flags &= ~VOLUME_FLAG_UNFORMATTED;
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(vfs_fat_mount_obj, vfs_fat_mount);

qx_obj_t vfs_fat_umount(qx_obj_t) {
    // Leaves the volume record untouched, so its flags and current directory outlast the unmount.
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(vfs_fat_umount_obj, vfs_fat_umount);

qx_obj_t vfs_fat_utime(qx_obj_t self_in, qx_obj_t path_in, qx_obj_t times) {
    fs_user_mount_t* v = vfs_of(self_in);
    const char* path = qx_obj_str_get_str(path_in);
    if (!qx_obj_is_type(times, &qx_type_tuple)) {
        qx_raise_TypeError(QX_ERROR_TEXT("Tuple or struct_time argument required"));
    }
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_tuple_get(times, &n, &items);
    if (n != 2) {
        qx_raise_TypeError(QX_ERROR_TEXT("Tuple or struct_time argument required"));
    }
    qx_int_t mtime = qx_obj_get_int(items[0]);
    // FAT gets no access time from here. The call is made only for its type check, so a value that
    // is not an integer still raises.
    qx_obj_get_int(items[1]);
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(static_cast<uint32_t>(mtime), &tm);
    FILINFO fno = {};
    // The reverse of fat_seconds. 2024-03-15 10:30:45 packs to (44 << 9) | (3 << 5) | 15 = 22639
    // and (10 << 11) | (30 << 5) | 22 = 21462, which reads back as 10:30:44. The 7-bit year field
    // covers 1980 to 2107.
    fno.fdate = static_cast<WORD>(((tm.tm_year - 1980) << 9) | (tm.tm_mon << 5) | tm.tm_mday);
    fno.ftime = static_cast<WORD>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    check_ok(f_utime(&v->fatfs, path, &fno));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(vfs_fat_utime_obj, vfs_fat_utime);

qx_obj_t vfs_fat_get_readonly(qx_obj_t self_in) {
    // Worked out afresh on each read, so the property follows later changes of the write
    // permission.
    return qx_obj_new_bool(!filesystem_is_writable_by_python(vfs_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(vfs_fat_get_readonly_obj, vfs_fat_get_readonly);

// With no setter, the property can be read but not assigned; the permission is changed through
// mount.
QX_DEFINE_CONST_PROPERTY(vfs_fat_readonly_obj, QX_ROM_PTR(&vfs_fat_get_readonly_obj), QX_ROM_NONE);

qx_obj_t vfs_fat_get_label(qx_obj_t self_in) {
    char label[34];
    DWORD serial = 0;
    check_ok(f_getlabel(&vfs_of(self_in)->fatfs, label, &serial));
    return qx_obj_new_str(label, strlen(label));
}
QX_DEFINE_CONST_FUN_OBJ_1(vfs_fat_get_label_obj, vfs_fat_get_label);

qx_obj_t vfs_fat_set_label(qx_obj_t self_in, qx_obj_t label_in) {
    fs_user_mount_t* v = vfs_of(self_in);
    require_writable(v);
    FRESULT res = f_setlabel(&v->fatfs, qx_obj_str_get_str(label_in));
    // Python's own permission has already been checked, so this refusal comes from the FAT layer.
    // It is raised with a text, other failures with the errno alone.
    if (res == FR_WRITE_PROTECTED) {
        qx_raise_OSError_msg(QX_ERROR_TEXT("Read-only filesystem"));
    }
    check_ok(res);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(vfs_fat_set_label_obj, vfs_fat_set_label);

QX_DEFINE_CONST_PROPERTY(vfs_fat_label_obj, QX_ROM_PTR(&vfs_fat_get_label_obj), QX_ROM_PTR(&vfs_fat_set_label_obj));

// The volume's root has no entry of its own, yet it is a directory.
qx_import_stat_t vfs_fat_import_stat(void* self, const char* path) {
    if (is_root_path(path)) {
        return QX_IMPORT_STAT_DIR;
    }
    FILINFO fno;
    // Errors of every kind become "does not exist" and nothing is raised, so the importer can go
    // on to its next candidate.
    if (stat_entry(static_cast<fs_user_mount_t*>(self), path, &fno) != FR_OK) {
        return QX_IMPORT_STAT_NO_EXIST;
    }
    return (fno.fattrib & AM_DIR) ? QX_IMPORT_STAT_DIR : QX_IMPORT_STAT_FILE;
}

constinit const qx_vfs_proto_t vfs_fat_proto = {QX_VFS_PROTO_NAME, vfs_fat_import_stat};

// The mount table forwards operations by these names, so renaming an entry breaks the calls made
// through it. The last two entries are properties, not methods.
const qx_rom_map_elem_t vfs_fat_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_mkfs), QX_ROM_PTR(&vfs_fat_mkfs_obj)},
    {QX_ROM_QSTR(QX_QSTR_open), QX_ROM_PTR(&vfs_fat_open_obj)},
    {QX_ROM_QSTR(QX_QSTR_ilistdir), QX_ROM_PTR(&vfs_fat_ilistdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_mkdir), QX_ROM_PTR(&vfs_fat_mkdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_rmdir), QX_ROM_PTR(&vfs_fat_rmdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_chdir), QX_ROM_PTR(&vfs_fat_chdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_getcwd), QX_ROM_PTR(&vfs_fat_getcwd_obj)},
    {QX_ROM_QSTR(QX_QSTR_remove), QX_ROM_PTR(&vfs_fat_remove_obj)},
    {QX_ROM_QSTR(QX_QSTR_rename), QX_ROM_PTR(&vfs_fat_rename_obj)},
    {QX_ROM_QSTR(QX_QSTR_stat), QX_ROM_PTR(&vfs_fat_stat_obj)},
    {QX_ROM_QSTR(QX_QSTR_statvfs), QX_ROM_PTR(&vfs_fat_statvfs_obj)},
    {QX_ROM_QSTR(QX_QSTR_mount), QX_ROM_PTR(&vfs_fat_mount_obj)},
    {QX_ROM_QSTR(QX_QSTR_umount), QX_ROM_PTR(&vfs_fat_umount_obj)},
    {QX_ROM_QSTR(QX_QSTR_utime), QX_ROM_PTR(&vfs_fat_utime_obj)},
    {QX_ROM_QSTR(QX_QSTR_readonly), QX_ROM_PTR(&vfs_fat_readonly_obj)},
    {QX_ROM_QSTR(QX_QSTR_label), QX_ROM_PTR(&vfs_fat_label_obj)},
};
QX_DEFINE_CONST_DICT(vfs_fat_locals, vfs_fat_locals_table);

}  // namespace

// The accessor flag lets attribute loads reach the readonly and label properties.
QX_DEFINE_CONST_OBJ_TYPE(qx_fat_vfs_type, QX_QSTR_VfsFat, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, vfs_fat_make_new),
                         QX_SLOT(protocol, &vfs_fat_proto), QX_SLOT(locals_dict, &vfs_fat_locals));
