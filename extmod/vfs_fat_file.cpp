/*
 * FileIO and TextIOWrapper: open files of a FAT volume behind the stream
 * protocol.
 *
 * A file that writes on a volume with concurrent-write protection holds the
 * volume's write claim from open to close; the claim is given back on every
 * path that ends the file (close, finaliser, failed open). Files are
 * allocated with a finaliser, so an unreachable open file is closed by the
 * collector. A closed file has no volume (fp.fs is null) and answers every
 * request with the FAT layer's invalid-object error.
 *
 * Positions are 32-bit: a seek whose target falls below 0 or beyond 4 GB is
 * refused, since the FAT layer would read such a target as a huge offset and
 * grow a file opened for writing to it.
 */
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

namespace {

pyb_file_obj_t* file_of(qx_obj_t self_in) {
    return static_cast<pyb_file_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_uint_t fail(int* errcode, int err) {
    *errcode = err;
    return QX_STREAM_ERROR;
}

qx_uint_t file_read(qx_obj_t self_in, void* buf, qx_uint_t size, int* errcode) {
    UINT done = 0;
    FRESULT res = f_read(&file_of(self_in)->fp, buf, size, &done);
    return res != FR_OK ? fail(errcode, qx_vfs_fat_errno(res)) : done;
}

qx_uint_t file_write(qx_obj_t self_in, const void* buf, qx_uint_t size, int* errcode) {
    UINT done = 0;
    FRESULT res = f_write(&file_of(self_in)->fp, buf, size, &done);
    if (res != FR_OK) {
        return fail(errcode, qx_vfs_fat_errno(res));
    }
    return done != size ? fail(errcode, ZEPHYR_ENOSPC) : done;
}

void release_claim(pyb_file_obj_t* f, fs_user_mount_t* v) {
    if (f->holds_lock) {
        f->holds_lock = false;
        filesystem_unlock(v);
    }
}

qx_uint_t file_close(pyb_file_obj_t* f, int* errcode) {
    FATFS* fs = f->fp.fs;
    if (fs == nullptr) {
        return 0;
    }
    FRESULT res = f_close(&f->fp);
    f->fp.fs = nullptr;
    release_claim(f, static_cast<fs_user_mount_t*>(fs->drv));
    return res != FR_OK ? fail(errcode, qx_vfs_fat_errno(res)) : 0;
}

qx_uint_t file_seek(pyb_file_obj_t* f, qx_stream_seek_t* s, int* errcode) {
    long long base = 0;
    if (s->whence == 1) {
        base = f_tell(&f->fp);
    } else if (s->whence == 2) {
        base = f_size(&f->fp);
    } else if (s->whence != 0) {
        return fail(errcode, ZEPHYR_EINVAL);
    }
    long long target = base + static_cast<int32_t>(s->offset);
    if (target < 0 || target > 0xFFFFFFFFll) {
        return fail(errcode, ZEPHYR_EINVAL);
    }
    f_lseek(&f->fp, static_cast<FSIZE_t>(target));
    s->offset = static_cast<qx_off_t>(f_tell(&f->fp));
    return 0;
}

qx_uint_t file_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    pyb_file_obj_t* f = file_of(self_in);
    switch (request) {
        case QX_STREAM_SEEK:
            return file_seek(f, reinterpret_cast<qx_stream_seek_t*>(arg), errcode);
        case QX_STREAM_FLUSH: {
            FRESULT res = f_sync(&f->fp);
            return res != FR_OK ? fail(errcode, qx_vfs_fat_errno(res)) : 0;
        }
        case QX_STREAM_CLOSE:
            return file_close(f, errcode);
        default:
            return fail(errcode, ZEPHYR_EINVAL);
    }
}

void file_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    qx_printf(print, "<io.%q %p>", qx_obj_get_type(self_in)->name, QX_OBJ_TO_PTR(self_in));
}

// The finaliser closes through the stream's own close, so any file type
// behind the stream protocol shares these methods.
qx_obj_t file_del(qx_obj_t self_in) {
    int errcode = 0;
    qx_get_stream(self_in)->ioctl(self_in, QX_STREAM_CLOSE, 0, &errcode);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(file_del_obj, file_del);

qx_obj_t file_enter(qx_obj_t self_in) {
    return self_in;
}
QX_DEFINE_CONST_FUN_OBJ_1(file_enter_obj, file_enter);

struct open_mode_t {
    BYTE fat_mode;
    const qx_obj_type_t* type;
};

[[noreturn]] void invalid_mode() {
    qx_arg_error_invalid(QX_QSTR_mode);
}

// Exactly one of r/w/x/a; '+' and one of b/t at most once each.
open_mode_t parse_mode(const char* mode) {
    open_mode_t m = {0, &qx_type_vfs_fat_textio};
    unsigned base = 0, plus = 0, kind = 0;
    for (const char* c = mode; *c != 0; ++c) {
        switch (*c) {
            case 'r': m.fat_mode |= FA_READ; ++base; break;
            case 'w': m.fat_mode |= FA_WRITE | FA_CREATE_ALWAYS; ++base; break;
            case 'x': m.fat_mode |= FA_WRITE | FA_CREATE_NEW; ++base; break;
            case 'a': m.fat_mode |= FA_WRITE | FA_OPEN_ALWAYS; ++base; break;
            case '+': m.fat_mode |= FA_READ | FA_WRITE; ++plus; break;
            case 'b': m.type = &qx_type_vfs_fat_fileio; ++kind; break;
            case 't': m.type = &qx_type_vfs_fat_textio; ++kind; break;
            default: invalid_mode();
        }
    }
    if (base != 1 || (plus | kind) > 1) {
        invalid_mode();
    }
    return m;
}

// Fast seeking for a file only read: a link map sized by a first probe.
void build_link_map(FIL* fp) {
    DWORD probe[2] = {2, 0};
    fp->cltbl = probe;
    FRESULT res = f_lseek(fp, CREATE_LINKMAP);
    fp->cltbl = nullptr;
    if (res != FR_OK && res != FR_NOT_ENOUGH_CORE) {
        return;
    }
    size_t words = probe[0];
    auto* table = static_cast<DWORD*>(m_malloc_maybe((words + 1) * 8));
    if (table == nullptr) {
        return;
    }
    table[0] = static_cast<DWORD>((words + 1) * 2);
    fp->cltbl = table;
    if (f_lseek(fp, CREATE_LINKMAP) != FR_OK) {
        fp->cltbl = nullptr;
    }
}

}  // namespace

qx_obj_t qx_vfs_fat_file_open(fs_user_mount_t* vfs, qx_obj_t path_in, qx_obj_t mode_in) {
    open_mode_t m = parse_mode(qx_obj_str_get_str(mode_in));
    const char* path = qx_obj_str_get_str(path_in);
    bool writes = (m.fat_mode & FA_WRITE) != 0;
    if (writes && !filesystem_is_writable_by_python(vfs)) {
        qx_raise_OSError(ZEPHYR_EROFS);
    }
    auto* f = qx_obj_malloc_with_finaliser<pyb_file_obj_t>(m.type);
    memset(&f->fp, 0, sizeof f->fp);
    f->holds_lock = false;
    if (writes && (vfs->blockdev.flags & VOLUME_FLAG_CONCURRENT_WRITE_GUARD)) {
        if (!filesystem_lock(vfs)) {
            f->base.type = nullptr;
            qx_raise_OSError(ZEPHYR_EROFS);
        }
        f->holds_lock = true;
    }
    FRESULT res = f_open(&vfs->fatfs, &f->fp, path, m.fat_mode);
    if (res != FR_OK) {
        release_claim(f, vfs);
        f->fp.fs = nullptr;
        f->base.type = nullptr;
        qx_raise_OSError_errno_str(qx_vfs_fat_errno(res), path_in);
    }
    if (m.fat_mode == FA_READ) {
        build_link_map(&f->fp);
    }
    if (m.fat_mode & FA_OPEN_ALWAYS) {
        f_lseek(&f->fp, f_size(&f->fp));
    }
    return QX_OBJ_FROM_PTR(f);
}

bool qx_obj_is_fileio(qx_const_obj_t o) {
    return qx_obj_is_type(o, &qx_type_vfs_fat_fileio) || qx_obj_is_type(o, &qx_type_vfs_fat_textio);
}

namespace {

constinit const qx_stream_p_t fileio_stream_p = {0, file_read, file_write, file_ioctl, 0, 0, 0, 0};
constinit const qx_stream_p_t textio_stream_p = {0, file_read, file_write, file_ioctl, 1, 0, 0, 0};

const qx_rom_map_elem_t file_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_read), QX_ROM_PTR(&qx_stream_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&qx_stream_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_readline), QX_ROM_PTR(&qx_stream_unbuffered_readline_obj)},
    {QX_ROM_QSTR(QX_QSTR_readlines), QX_ROM_PTR(&qx_stream_unbuffered_readlines_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&qx_stream_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_flush), QX_ROM_PTR(&qx_stream_flush_obj)},
    {QX_ROM_QSTR(QX_QSTR_close), QX_ROM_PTR(&qx_stream_close_obj)},
    {QX_ROM_QSTR(QX_QSTR_seek), QX_ROM_PTR(&qx_stream_seek_obj)},
    {QX_ROM_QSTR(QX_QSTR_tell), QX_ROM_PTR(&qx_stream_tell_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&file_del_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&file_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&qx_stream___exit___obj)},
};

}  // namespace

QX_DEFINE_CONST_DICT(qx_vfs_file_locals, file_locals_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_vfs_fat_fileio, QX_QSTR_FileIO, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(print, file_print), QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter),
                         QX_SLOT(protocol, &fileio_stream_p), QX_SLOT(locals_dict, &qx_vfs_file_locals));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_vfs_fat_textio, QX_QSTR_TextIOWrapper, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(print, file_print), QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter),
                         QX_SLOT(protocol, &textio_stream_p), QX_SLOT(locals_dict, &qx_vfs_file_locals));
