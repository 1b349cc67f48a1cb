/*
 * Path resolution over the mount table and forwarding to the mount objects.
 *
 * A relative path goes to the current mount unchanged: the volume resolves
 * it against its own current directory. An entry other than the root owns a
 * path only on a component boundary, so "/sdcard" never belongs to "/sd".
 * Entries of length 0 are static records not mounted yet and are skipped.
 */
#include "extmod/vfs.h"

#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "ports/zephyr-tn/common-hal/sdcardio/hooks.h"
#include "py/state.h"
#include "zephyr/rtos_errno.h"

namespace {

// The path inside `m` when it owns `rest` (the path without its leading '/'), else null.
const char* owned_part(const qx_vfs_mount_t* m, const char* path, const char* rest) {
    // Length 1 is the root mount, which takes every path whole. In a table walk it therefore hides
    // all entries behind it.
    if (m->len == 1) {
        return path;
    }
    // The comparison leaves out the mount's leading slash, as rest has none: "/sd" has length 3,
    // so n is 2 and "sd" is compared.
    size_t n = m->len - 1;
    if (strncmp(rest, m->str + 1, n) != 0) {
        return nullptr;
    }
    // For the mount "/sd", "sd/log.txt" gives "/log.txt", "sd" alone gives "/", and "sdcard" gives
    // null. The result points into the caller's string or at a literal, so the path must outlive
    // it.
    if (rest[n] == '/') {
        return rest + n;
    }
    return rest[n] == 0 ? "/" : nullptr;
}

}  // namespace

// path_out is written only when a real mount is returned. Callers must rule out the two special
// results before using it or the mount.
qx_vfs_mount_t* qx_vfs_lookup_path(const char* path, const char** path_out) {
    const char* rest = path[0] == '/' ? path + 1 : path;
    if (rest[0] == 0) {
        return VFS_LOOKUP_NO_MATCH;
    }
    qx_vfs_mount_t* cur = QX_STATE_VM(vfs_cur);
    // rest equals path only when there was no leading slash. If no mount is current, a relative
    // path falls through and is matched as if it began at the root.
    if (rest == path && cur != nullptr && cur != VFS_LOOKUP_ROOT_DIR) {
        *path_out = path;
        return cur;
    }
    // This comes before the walk so that an entry it fills in can already be found.
    automount_sd_card();
    for (qx_vfs_mount_t* m = QX_STATE_VM(vfs_mount_table); m != nullptr; m = m->next) {
        // A length of 0 would also make the subtraction in owned_part wrap around.
        if (m->len == 0) {
            continue;
        }
        const char* inside = owned_part(m, path, rest);
        if (inside != nullptr) {
            *path_out = inside;
            return m;
        }
    }
    return VFS_LOOKUP_ROOT_DIR;
}

qx_obj_t qx_vfs_proxy_call(qx_vfs_mount_t* vfs, qstr meth_name, size_t n_args, const qx_obj_t* args) {
    // The two special results are markers and not mounts, so they must be turned into errors
    // before vfs->obj is read.
    if (vfs == VFS_LOOKUP_ROOT_DIR) {
        qx_raise_OSError(ZEPHYR_ENODEV);
    }
    if (vfs == VFS_LOOKUP_NO_MATCH) {
        qx_raise_OSError(ZEPHYR_EPERM);
    }
    // The first two slots are for the method and its self, the other four for arguments; the check
    // below keeps the copy within them.
    qx_obj_t call[2 + 4];
    if (n_args > 4) {
        qx_raise_OSError(ZEPHYR_EINVAL);
    }
    qx_load_method(vfs->obj, meth_name, call);
    memcpy(call + 2, args, n_args * sizeof(qx_obj_t));
    return qx_call_method_n_kw(n_args, 0, call);
}

// A string must equal the mount path exactly, so "/sd/" does not unmount "/sd"; any other object
// is compared by identity.
qx_obj_t qx_vfs_umount(qx_obj_t mnt_in) {
    bool by_path = qx_obj_is_str(mnt_in);
    size_t len = 0;
    const char* str = by_path ? qx_obj_str_get_data(mnt_in, &len) : nullptr;
    // link points at the pointer that leads to the entry, so the head is removed the same way as
    // any later one.
    qx_vfs_mount_t** link = &QX_STATE_VM(vfs_mount_table);
    if (*link == nullptr) {
        qx_raise_OSError(ZEPHYR_EINVAL);
    }
    for (; *link != nullptr; link = &(*link)->next) {
        qx_vfs_mount_t* m = *link;
        bool match = by_path ? (m->len == len && memcmp(m->str, str, len) == 0) : m->obj == mnt_in;
        if (!match) {
            continue;
        }
        *link = m->next;
        // A stale current mount would keep receiving relative paths.
        if (QX_STATE_VM(vfs_cur) == m) {
            QX_STATE_VM(vfs_cur) = nullptr;
        }
        // The entry is already out of the table here, so it stays unmounted even if its umount
        // method raises.
        qx_obj_t call[2];
        qx_load_method(m->obj, QX_QSTR_umount, call);
        qx_call_method_n_kw(0, 0, call);
        return qx_const_none;
    }
    qx_raise_OSError(ZEPHYR_EINVAL);
}

qx_import_stat_t qx_vfs_import_stat(const char* path) {
    const char* inside = nullptr;
    qx_vfs_mount_t* m = qx_vfs_lookup_path(path, &inside);
    if (m == VFS_LOOKUP_NO_MATCH || m == VFS_LOOKUP_ROOT_DIR) {
        return QX_IMPORT_STAT_NO_EXIST;
    }
    const qx_obj_type_t* type = qx_obj_get_type(m->obj);
    if (QX_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        auto* proto = static_cast<const qx_vfs_proto_t*>(QX_OBJ_TYPE_GET_SLOT(type, protocol));
        // Other kinds of object can fill the protocol slot too, so the name is compared before the
        // cast pointer is used for a direct call.
        if (proto->name == QX_VFS_PROTO_NAME) {
            return proto->import_stat(QX_OBJ_TO_PTR(m->obj), inside);
        }
    }
    nlr_buf_t nlr;
    // Any exception from the mount's stat lands here and counts as a missing file, which lets the
    // import search go on.
    if (nlr_push(&nlr) != 0) {
        return QX_IMPORT_STAT_NO_EXIST;
    }
    qx_obj_t arg = qx_obj_new_str(inside, strlen(inside));
    qx_obj_t st = qx_vfs_proxy_call(m, QX_QSTR_stat, 1, &arg);
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_tuple_get(st, &n, &items);
    qx_int_t mode = n > 0 ? qx_obj_get_int(items[0]) : 0;
    // The handler lives in this stack frame, so it must be removed before returning normally.
    nlr_pop();
    return (mode & 0x4000) ? QX_IMPORT_STAT_DIR : QX_IMPORT_STAT_FILE;
}

qx_obj_t qx_vfs_open(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_file, ARG_mode, ARG_buffering, ARG_encoding };
    static constinit const qx_arg_t allowed[] = {
        {QX_QSTR_file, QX_ARG_OBJ | QX_ARG_REQUIRED, qx_arg_val_t(QX_ROM_NONE)},
        {QX_QSTR_mode, QX_ARG_OBJ, qx_arg_val_t(QX_ROM_QSTR(QX_QSTR_r))},
        {QX_QSTR_buffering, QX_ARG_INT, qx_arg_default_int(-1)},
        {QX_QSTR_encoding, QX_ARG_OBJ, qx_arg_val_t(QX_ROM_NONE)},
    };
    qx_arg_val_t vals[4];
    qx_arg_parse_all(n_args, args, kw_args, 4, allowed, vals);
    qx_obj_t file = vals[ARG_file].u_obj;
    bool is_bytes = qx_obj_is_type(file, &qx_type_bytes);
    size_t len = 0;
    const char* path = is_bytes ? qx_obj_str_get_data(file, &len) : qx_obj_str_get_str(file);
    if (is_bytes && strlen(path) != len) {
        qx_raise_OSError(ZEPHYR_EINVAL);  // an embedded NUL would name another file
    }
    const char* inside = nullptr;
    qx_vfs_mount_t* m = qx_vfs_lookup_path(path, &inside);
    // The null path is never passed on: it remains only for the special results, on which
    // qx_vfs_proxy_call raises first.
    qx_obj_t call_args[2] = {QX_OBJ_NULL, vals[ARG_mode].u_obj};
    if (m != VFS_LOOKUP_NO_MATCH && m != VFS_LOOKUP_ROOT_DIR) {
        size_t n = strlen(inside);
        // The mount receives the path in the type the caller used, bytes or str.
        call_args[0] = is_bytes ? qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(inside), n)
                                : qx_obj_new_str(inside, n);
    }
    return qx_vfs_proxy_call(m, QX_QSTR_open, 2, call_args);
}
QX_DEFINE_CONST_FUN_OBJ_KW(qx_vfs_open_obj, 0, qx_vfs_open);
