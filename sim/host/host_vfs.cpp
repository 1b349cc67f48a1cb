/*
 * The current directory as tindral-run's root volume when it runs without
 * --drive, so that open() and os reach host files as a program run by a
 * host Python does. "/" is the directory the runner started in; a relative
 * path resolves against the volume's own current directory (os.chdir), as
 * a FAT volume's does. Files are host descriptors in FileIO/TextIOWrapper
 * objects behind the stream protocol, allocated with a finaliser so an
 * unreachable open file is closed. Entries look as on the drive: stat's
 * mode is the directory or the file bit only.
 *
 * Nothing with a destructor is alive where these functions raise: paths are
 * built in fixed buffers. Error numbers handed back are the firmware's.
 */
#include "sim/host/host_vfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "extmod/vfs.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/runtime_iter.h"
#include "py/state.h"
#include "py/stream.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr int stat_dir = 0x4000;
constexpr int stat_file = 0x8000;
// The volume's current directory, absolute inside the volume.
char cwd[PATH_MAX] = "/";

struct host_file_t {
    qx_obj_base_t base;
    int fd;  // -1 once closed
};

// The host's numbers agree with the firmware's below 35; the rest that a
// path operation meets are mapped, anything else is an I/O error.
int firmware_errno(int e) {
    switch (e) {
        case ENOTEMPTY: return ZEPHYR_ENOTEMPTY;
        case ENAMETOOLONG: return ZEPHYR_ENAMETOOLONG;
        case ELOOP: return ZEPHYR_ELOOP;
        default: return e > 0 && e < 35 ? e : ZEPHYR_EIO;
    }
}

[[noreturn]] void raise_host(int e) {
    qx_raise_OSError(firmware_errno(e));
}

void check(int result) {
    if (result < 0) {
        raise_host(errno);
    }
}

// The host path of a path inside the volume, into out (PATH_MAX bytes).
void host_path(qx_obj_t path_in, char* out) {
    const char* path = qx_obj_str_get_str(path_in);
    const char* base = path[0] == '/' ? "" : cwd;
    const char* sep = path[0] == '/' || base[strlen(base) - 1] == '/' ? "" : "/";
    int n = snprintf(out, PATH_MAX, ".%s%s%s", base, sep, path);
    if (n < 0 || n >= PATH_MAX) {
        qx_raise_OSError(ZEPHYR_ENAMETOOLONG);
    }
}

// ---- files ----

host_file_t* file_of(qx_obj_t self_in) {
    return static_cast<host_file_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_uint_t fail(int* errcode, int e) {
    *errcode = firmware_errno(e);
    return QX_STREAM_ERROR;
}

qx_uint_t file_read(qx_obj_t self_in, void* buf, qx_uint_t size, int* errcode) {
    ssize_t n = read(file_of(self_in)->fd, buf, size);
    return n < 0 ? fail(errcode, errno) : static_cast<qx_uint_t>(n);
}

qx_uint_t file_write(qx_obj_t self_in, const void* buf, qx_uint_t size, int* errcode) {
    ssize_t n = write(file_of(self_in)->fd, buf, size);
    return n < 0 ? fail(errcode, errno) : static_cast<qx_uint_t>(n);
}

void file_close(host_file_t* f) {
    if (f->fd >= 0) {
        close(f->fd);
        f->fd = -1;
    }
}

qx_uint_t file_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    host_file_t* f = file_of(self_in);
    if (request == QX_STREAM_CLOSE) {
        file_close(f);
        return 0;
    }
    if (f->fd < 0) {
        return fail(errcode, EBADF);
    }
    if (request == QX_STREAM_FLUSH) {
        return 0;
    }
    if (request == QX_STREAM_SEEK) {
        auto* s = reinterpret_cast<qx_stream_seek_t*>(arg);
        off_t at = lseek(f->fd, static_cast<off_t>(s->offset), s->whence);
        if (at < 0) {
            return fail(errcode, errno);
        }
        s->offset = static_cast<qx_off_t>(at);
        return 0;
    }
    return fail(errcode, EINVAL);
}

void file_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    qx_printf(print, "<io.%q %p>", qx_obj_get_type(self_in)->name, QX_OBJ_TO_PTR(self_in));
}

constinit const qx_stream_p_t binary_stream = {0, file_read, file_write, file_ioctl, 0, 0, 0, 0};
constinit const qx_stream_p_t text_stream = {0, file_read, file_write, file_ioctl, 1, 0, 0, 0};

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(tn_host_fileio_type, QX_QSTR_FileIO, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(print, file_print), QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter),
                         QX_SLOT(protocol, &binary_stream), QX_SLOT(locals_dict, &qx_vfs_file_locals));
QX_DEFINE_CONST_OBJ_TYPE(tn_host_textio_type, QX_QSTR_TextIOWrapper, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(print, file_print), QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter),
                         QX_SLOT(protocol, &text_stream), QX_SLOT(locals_dict, &qx_vfs_file_locals));

namespace {

struct mode_letter_t {
    char letter;
    int flags;    // what it adds to the open flags
    int counts;   // 1: a base letter (r, w, x, a), 2: '+', 4: b or t
};

constexpr mode_letter_t mode_letters[] = {
    {'r', O_RDONLY, 1},
    {'w', O_WRONLY | O_CREAT | O_TRUNC, 1},
    {'x', O_WRONLY | O_CREAT | O_EXCL, 1},
    {'a', O_WRONLY | O_CREAT | O_APPEND, 1},
    {'+', O_RDWR, 2},
    {'b', 0, 4},
    {'t', 0, 4},
};

// Exactly one base letter; '+' and one of b/t at most once each.
int open_flags(const char* mode, bool* binary) {
    int flags = 0;
    int seen[8] = {};
    *binary = false;
    for (const char* c = mode; *c != 0; ++c) {
        const mode_letter_t* m = std::find_if(std::begin(mode_letters), std::end(mode_letters),
                                              [c](const mode_letter_t& l) { return l.letter == *c; });
        if (m == std::end(mode_letters) || ++seen[m->counts] > 1) {
            qx_arg_error_invalid(QX_QSTR_mode);
        }
        flags |= m->flags;
        *binary = *binary || *c == 'b';
    }
    if (seen[1] != 1) {
        qx_arg_error_invalid(QX_QSTR_mode);
    }
    // '+' reads and writes whatever the base letter said.
    return (flags & O_RDWR) != 0 ? (flags & ~O_WRONLY) : flags;
}

qx_obj_t fs_open(qx_obj_t, qx_obj_t path_in, qx_obj_t mode_in) {
    bool binary = false;
    int flags = open_flags(qx_obj_str_get_str(mode_in), &binary);
    char path[PATH_MAX];
    host_path(path_in, path);
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        qx_raise_OSError_errno_str(EISDIR, path_in);
    }
    auto* f = qx_obj_malloc_with_finaliser<host_file_t>(binary ? &tn_host_fileio_type : &tn_host_textio_type);
    f->fd = open(path, flags | O_CLOEXEC, 0644);
    if (f->fd < 0) {
        int e = errno;
        f->base.type = nullptr;
        qx_raise_OSError_errno_str(firmware_errno(e), path_in);
    }
    return QX_OBJ_FROM_PTR(f);
}
QX_DEFINE_CONST_FUN_OBJ_3(fs_open_obj, fs_open);

qx_obj_t fs_stat(qx_obj_t, qx_obj_t path_in) {
    char path[PATH_MAX];
    host_path(path_in, path);
    struct stat st;
    check(stat(path, &st));
    qx_obj_t t = qx_obj_new_int_from_ll(static_cast<long long>(st.st_mtime));
    qx_obj_t zero = QX_OBJ_NEW_SMALL_INT(0);
    qx_obj_t items[10] = {QX_OBJ_NEW_SMALL_INT(S_ISDIR(st.st_mode) ? stat_dir : stat_file),
                          zero, zero, zero, zero, zero, qx_obj_new_int_from_ll(st.st_size), t, t, t};
    return qx_obj_new_tuple(10, items);
}
QX_DEFINE_CONST_FUN_OBJ_2(fs_stat_obj, fs_stat);

// The entries are read at once into a list: the host directory is closed
// before anything here can raise.
qx_obj_t fs_ilistdir(size_t n_args, const qx_obj_t* args) {
    qx_obj_t path_in = n_args == 2 ? args[1] : QX_OBJ_NEW_QSTR(QX_QSTR_);
    bool as_str = n_args < 2 || !qx_obj_is_type(args[1], &qx_type_bytes);
    char path[PATH_MAX];
    host_path(path_in, path);
    DIR* d = opendir(path);
    if (d == nullptr) {
        raise_host(errno);
    }
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        struct stat st = {};
        fstatat(dirfd(d), e->d_name, &st, 0);
        size_t n = strlen(e->d_name);
        qx_obj_t items[4] = {
            as_str ? qx_obj_new_str(e->d_name, n) : qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(e->d_name), n),
            QX_OBJ_NEW_SMALL_INT(S_ISDIR(st.st_mode) ? stat_dir : stat_file), QX_OBJ_NEW_SMALL_INT(0),
            qx_obj_new_int_from_ll(st.st_size)};
        qx_obj_list_append(list, qx_obj_new_tuple(4, items));
    }
    closedir(d);
    return qx_getiter(list, nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(fs_ilistdir_obj, 1, 2, fs_ilistdir);

template <int (*op)(const char*)>
qx_obj_t path_op(qx_obj_t, qx_obj_t path_in) {
    char path[PATH_MAX];
    host_path(path_in, path);
    check(op(path));
    return qx_const_none;
}

int make_dir(const char* path) {
    return mkdir(path, 0755);
}

// remove takes files only, as on the drive.
int remove_file(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    return unlink(path);
}

// The directory must exist; the volume keeps its path.
int change_dir(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return -1;
    }
    errno = ENOTDIR;
    return S_ISDIR(st.st_mode) ? 0 : -1;
}

QX_DEFINE_CONST_FUN_OBJ_2(fs_mkdir_obj, path_op<make_dir>);
QX_DEFINE_CONST_FUN_OBJ_2(fs_remove_obj, path_op<remove_file>);
QX_DEFINE_CONST_FUN_OBJ_2(fs_rmdir_obj, path_op<rmdir>);

qx_obj_t fs_chdir(qx_obj_t self_in, qx_obj_t path_in) {
    path_op<change_dir>(self_in, path_in);
    const char* path = qx_obj_str_get_str(path_in);
    if (path[0] == '/' && strlen(path) < sizeof cwd) {
        strcpy(cwd, path);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(fs_chdir_obj, fs_chdir);

qx_obj_t fs_rename(qx_obj_t, qx_obj_t old_in, qx_obj_t new_in) {
    char from[PATH_MAX];
    char to[PATH_MAX];
    host_path(old_in, from);
    host_path(new_in, to);
    check(rename(from, to));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(fs_rename_obj, fs_rename);

qx_obj_t fs_umount(qx_obj_t) {
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(fs_umount_obj, fs_umount);

const qx_rom_map_elem_t fs_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_open), QX_ROM_PTR(&fs_open_obj)},
    {QX_ROM_QSTR(QX_QSTR_stat), QX_ROM_PTR(&fs_stat_obj)},
    {QX_ROM_QSTR(QX_QSTR_ilistdir), QX_ROM_PTR(&fs_ilistdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_mkdir), QX_ROM_PTR(&fs_mkdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_remove), QX_ROM_PTR(&fs_remove_obj)},
    {QX_ROM_QSTR(QX_QSTR_rmdir), QX_ROM_PTR(&fs_rmdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_rename), QX_ROM_PTR(&fs_rename_obj)},
    {QX_ROM_QSTR(QX_QSTR_chdir), QX_ROM_PTR(&fs_chdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_umount), QX_ROM_PTR(&fs_umount_obj)},
};
QX_DEFINE_CONST_DICT(fs_locals, fs_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(tn_host_vfs_type, QX_QSTR_object, 0, QX_SLOT(locals_dict, &fs_locals));

namespace {

qx_obj_base_t host_volume = {&tn_host_vfs_type};
qx_vfs_mount_t host_mount;

}  // namespace

void tn_host_vfs_mount() {
    strcpy(cwd, "/");
    host_mount = {"/", 1, QX_OBJ_FROM_PTR(&host_volume), nullptr};
    QX_STATE_VM(vfs_mount_table) = &host_mount;
    QX_STATE_VM(vfs_cur) = &host_mount;
}
