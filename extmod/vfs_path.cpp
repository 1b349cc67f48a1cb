/*
 * Path operations over the whole tree: make the path absolute against the
 * current directory, resolve it in the mount table and forward to the owning
 * volume.
 *
 * An absolute path is normalised only when it holds a ".." component; then
 * "." and empty components go, each ".." drops the one before it (never
 * above the root), and a path that ended in a directory marker ("/", "." or
 * "..") keeps a trailing "/". Without "..", the text stays as joined and the
 * volume resolves the rest. The virtual root "/" itself belongs to no mount:
 * operations that give it a meaning use the root volume (the entry "/").
 */
#include <cstring>

#include "extmod/vfs.h"
#include "py/misc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/runtime_iter.h"
#include "py/state.h"
#include "supervisor/shared/background_callback.h"
#include "zephyr/rtos_errno.h"

namespace {

bool has_dotdot(const char* p) {
    for (const char* s = strstr(p, "/.."); s != nullptr; s = strstr(s + 1, "/..")) {
        if (s[3] == '/' || s[3] == 0) {
            return true;
        }
    }
    return false;
}

// Rewrites the absolute path `p` of `len` bytes into `out` (room for len + 2).
size_t normalise(const char* p, size_t len, char* out) {
    size_t n = 1;
    out[0] = '/';
    bool ends_as_dir = false;
    for (size_t i = 1; i <= len;) {
        size_t end = i;
        while (end < len && p[end] != '/') {
            ++end;
        }
        size_t clen = end - i;
        const char* c = p + i;
        bool dot = clen == 1 && c[0] == '.';
        bool dotdot = clen == 2 && c[0] == '.' && c[1] == '.';
        ends_as_dir = clen == 0 || dot || dotdot;
        if (dotdot && n > 1) {
            n -= 1;  // the '/' after the last component
            while (n > 1 && out[n - 1] != '/') {
                --n;
            }
        } else if (!ends_as_dir) {
            memcpy(out + n, c, clen);
            n += clen;
            out[n++] = '/';
        }
        i = end + 1;
    }
    if (n > 1 && !ends_as_dir) {
        --n;
    }
    return n;
}

qx_vfs_mount_t* root_volume() {
    for (qx_vfs_mount_t* m = QX_STATE_VM(vfs_mount_table); m != nullptr; m = m->next) {
        if (m->len == 1) {
            return m;
        }
    }
    return nullptr;
}

struct resolved_t {
    qx_vfs_mount_t* mount;  // or a marker
    qx_obj_t inside;        // the path inside the mount as str, null for a marker
};

// Trailing '/' characters go for directory operations, down to one character.
resolved_t resolve_str(const char* path, bool strip_slash) {
    const char* inside = nullptr;
    qx_vfs_mount_t* m = qx_vfs_lookup_path(path, &inside);
    if (m == VFS_LOOKUP_NO_MATCH || m == VFS_LOOKUP_ROOT_DIR) {
        return {m, QX_OBJ_NULL};
    }
    size_t n = strlen(inside);
    while (strip_slash && n > 1 && inside[n - 1] == '/') {
        --n;
    }
    return {m, qx_obj_new_str(inside, n)};
}

resolved_t resolve(qx_obj_t path, bool strip_slash) {
    return resolve_str(qx_obj_str_get_str(qx_vfs_abspath(path)), strip_slash);
}

qx_obj_t forward(const resolved_t& r, qstr method) {
    return qx_vfs_proxy_call(r.mount, method, r.inside == QX_OBJ_NULL ? 0 : 1, &r.inside);
}

qx_obj_t str_of(const char* s) {
    return qx_obj_new_str(s, strlen(s));
}

}  // namespace

qx_obj_t qx_vfs_abspath(qx_obj_t path_in) {
    size_t len = 0;
    const char* path = qx_obj_str_get_data(path_in, &len);
    if (path[0] == '/' && !has_dotdot(path)) {
        return path_in;
    }
    if (QX_STATE_VM(cwd_path) == QX_OBJ_NULL) {
        QX_STATE_VM(cwd_path) = str_of("/");
    }
    size_t cwd_len = 0;
    const char* cwd = path[0] == '/' ? "" : qx_obj_str_get_data(QX_STATE_VM(cwd_path), &cwd_len);
    bool sep = cwd_len > 0 && cwd[cwd_len - 1] != '/';
    size_t joined_len = cwd_len + sep + len;
    char* joined = m_new<char>(joined_len + 3);
    memcpy(joined, cwd, cwd_len);
    joined[cwd_len] = '/';
    memcpy(joined + cwd_len + sep, path, len);
    joined[joined_len] = 0;
    if (!has_dotdot(joined)) {
        return qx_obj_new_str(joined, joined_len);
    }
    char* out = m_new<char>(joined_len + 3);
    return qx_obj_new_str(out, normalise(joined, joined_len, out));
}

void qx_vfs_chdir(qx_obj_t path_in) {
    qx_obj_t abs = qx_vfs_abspath(path_in);
    resolved_t r = resolve_str(qx_obj_str_get_str(abs), true);
    if (r.mount == VFS_LOOKUP_NO_MATCH) {
        r = {root_volume(), str_of("/")};
        if (r.mount == nullptr) {
            qx_raise_OSError(ZEPHYR_ENODEV);
        }
    }
    qx_vfs_proxy_call(r.mount, QX_QSTR_chdir, 1, &r.inside);
    QX_STATE_VM(cwd_path) = abs;
    QX_STATE_VM(vfs_cur) = r.mount;
}

qx_obj_t qx_vfs_getcwd() {
    qx_obj_t cwd = QX_STATE_VM(cwd_path);
    return cwd == QX_OBJ_NULL ? str_of("/") : cwd;
}

qx_obj_t qx_vfs_listdir(qx_obj_t path_in) {
    resolved_t r = resolve(path_in == QX_OBJ_NULL ? qx_vfs_getcwd() : path_in, true);
    if (r.mount == VFS_LOOKUP_NO_MATCH && root_volume() != nullptr) {
        r = {root_volume(), str_of("/")};
    }
    qx_obj_t iter = forward(r, QX_QSTR_ilistdir);
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    for (qx_obj_t entry; (entry = qx_iternext(iter)) != QX_OBJ_NULL;) {
        size_t n = 0;
        qx_obj_t* items = nullptr;
        qx_obj_tuple_get(entry, &n, &items);
        qx_obj_list_append(list, items[0]);
        background_callback_run_all();
    }
    return list;
}

void qx_vfs_mkdir(qx_obj_t path_in) {
    resolved_t r = resolve(path_in, true);
    if (r.mount == VFS_LOOKUP_NO_MATCH ||
        (r.inside != QX_OBJ_NULL && strcmp(qx_obj_str_get_str(r.inside), "/") == 0)) {
        qx_raise_OSError(ZEPHYR_EEXIST);
    }
    forward(r, QX_QSTR_mkdir);
}

void qx_vfs_remove(qx_obj_t path_in) {
    forward(resolve(path_in, false), QX_QSTR_remove);
}

void qx_vfs_rmdir(qx_obj_t path_in) {
    forward(resolve(path_in, true), QX_QSTR_rmdir);
}

void qx_vfs_rename(qx_obj_t old_in, qx_obj_t new_in) {
    resolved_t o = resolve_str(qx_obj_str_get_str(old_in), false);
    resolved_t n = resolve_str(qx_obj_str_get_str(new_in), false);
    if (o.mount != n.mount) {
        qx_raise_OSError(ZEPHYR_EPERM);
    }
    qx_obj_t args[2] = {o.inside, n.inside};
    qx_vfs_proxy_call(o.mount, QX_QSTR_rename, o.inside == QX_OBJ_NULL ? 0 : 2, args);
}

qx_obj_t qx_vfs_stat(qx_obj_t path_in) {
    resolved_t r = resolve(path_in, false);
    if (r.mount == VFS_LOOKUP_NO_MATCH) {
        qx_obj_t items[10];
        items[0] = QX_OBJ_NEW_SMALL_INT(0x4000);
        for (size_t i = 1; i < 10; ++i) {
            items[i] = QX_OBJ_NEW_SMALL_INT(0);
        }
        return qx_obj_new_tuple(10, items);
    }
    return forward(r, QX_QSTR_stat);
}

qx_obj_t qx_vfs_statvfs(qx_obj_t path_in) {
    resolved_t r = resolve(path_in, false);
    if (r.mount == VFS_LOOKUP_NO_MATCH) {
        r = {root_volume(), str_of("/")};
        if (r.mount == nullptr) {
            qx_obj_t items[10];
            for (size_t i = 0; i < 9; ++i) {
                items[i] = QX_OBJ_NEW_SMALL_INT(0);
            }
            items[9] = QX_OBJ_NEW_SMALL_INT(96);
            return qx_obj_new_tuple(10, items);
        }
    }
    return forward(r, QX_QSTR_statvfs);
}

void qx_vfs_utime(qx_obj_t path_in, qx_obj_t times) {
    resolved_t r = resolve(path_in, false);
    qx_obj_t args[2] = {r.inside, times};
    qx_vfs_proxy_call(r.mount, QX_QSTR_utime, r.inside == QX_OBJ_NULL ? 0 : 2, args);
}
