/*
 * The os module: path operations over the mount table (made absolute against
 * the current directory, then forwarded to the owning volume), the settings
 * file as an environment, system identification, flushing every volume and
 * random bytes. The uname record is constant data.
 */
#include "shared-bindings/os/__init__.h"

#include "board/build_settings.h"
#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objconst.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Exposes path operations, settings lookup, system identification, sync and random bytes to Python
// as thin wrappers. Path arguments go unchanged to the qx_vfs_ functions, which do the work and
// raise their own errors; the common_hal_os_ functions serve settings, random bytes and sync. Each
// wrapper is paired with a constant function object, and os_globals_table at the end binds those
// objects to their Python names.
constinit const qx_const_str_t machine_obj = qx_const_str(tn_board_description);
constexpr uint32_t uname_fields[] = {QX_QSTR_sysname, QX_QSTR_nodename, QX_QSTR_release, QX_QSTR_version,
                                     QX_QSTR_machine};
// Five values plus one extra slot, which holds the array of field names that the attrtuple type
// uses for attribute access. Values and uname_fields are matched by position, so both must keep
// the same order: the fifth value, machine_obj, answers to the fifth name, machine.
constinit const qx_const_tuple_t<5, 1> uname_obj = {
    {&qx_type_attrtuple},
    5,
    {QX_ROM_QSTR(QX_QSTR_Tindral), QX_ROM_QSTR(QX_QSTR_nRF52840), QX_ROM_QSTR(QX_QSTR_11_dot_0_dot_0),
     QX_ROM_QSTR(QX_QSTR_11_dot_0_dot_0_dash_beta_dot_0_space_on_space_2026_dash_11_dash_24),
     QX_ROM_PTR(&machine_obj), QX_ROM_PTR(uname_fields)}};

qx_obj_t os_uname() {
    // The same constant tuple is handed out on every call, so uname allocates nothing.
    return QX_OBJ_FROM_PTR(&uname_obj);
}
QX_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);

// The calls whose work is all the filesystem's: their Python value is None.
template <void (*op)(qx_obj_t)>
qx_obj_t none_after(qx_obj_t path) {
    op(path);
    return qx_const_none;
}
template <void (*op)(qx_obj_t, qx_obj_t)>
qx_obj_t none_after(qx_obj_t a, qx_obj_t b) {
    op(a, b);
    return qx_const_none;
}

// Each use of none_after makes a separate function with its operation fixed at compile time, so
// its address can go into a constant function object.
QX_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, none_after<qx_vfs_chdir>);

qx_obj_t os_getcwd() {
    return qx_vfs_getcwd();
}
QX_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, os_getcwd);

qx_obj_t os_getenv(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_key, ARG_default };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_key, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_default, QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // Only the key is type-checked; the default may be any object, is None when omitted, and can
    // be given by position or by name.
    qx_obj_t key = qx_arg_validate_type_string(args[ARG_key].u_obj, QX_QSTR_key);
    return common_hal_os_getenv(qx_obj_str_get_str(key), args[ARG_default].u_obj);
}
QX_DEFINE_CONST_FUN_OBJ_KW(os_getenv_obj, 0, os_getenv);

qx_obj_t os_listdir(size_t n_args, const qx_obj_t* args) {
    // A call without an argument passes QX_OBJ_NULL, which leaves the choice of directory to
    // qx_vfs_listdir.
    return qx_vfs_listdir(n_args == 0 ? QX_OBJ_NULL : args[0]);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, os_listdir);

QX_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, none_after<qx_vfs_mkdir>);

QX_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, none_after<qx_vfs_remove>);

// qx_vfs_rename takes two objects, so only the two-parameter none_after fits it; the same holds
// for qx_vfs_utime below.
QX_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, none_after<qx_vfs_rename>);

QX_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, none_after<qx_vfs_rmdir>);

qx_obj_t os_stat(qx_obj_t path) {
    return qx_vfs_stat(path);
}
QX_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, os_stat);

qx_obj_t os_statvfs(qx_obj_t path) {
    return qx_vfs_statvfs(path);
}
QX_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, os_statvfs);

QX_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, none_after<qx_vfs_utime>);

qx_obj_t os_sync() {
    // The call returns no status, so a script gets None whatever the disks answered.
    common_hal_os_sync();
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, os_sync);

qx_obj_t os_urandom(qx_obj_t size_in) {
    // Zero is allowed and gives an empty bytes object; a negative size raises before the
    // conversion to size_t, where it would become a huge length.
    qx_int_t size = qx_arg_validate_int_min(qx_obj_get_int(size_in), 0, QX_QSTR_size);
    vstr_t bytes;
    vstr_init_len(&bytes, static_cast<size_t>(size));
    // The random source fills the buffer in place. When it fails, the exception leaves before a
    // bytes object is made, so partly filled data never reaches the script.
    if (!common_hal_os_urandom(reinterpret_cast<uint8_t*>(bytes.buf), bytes.len)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("No hardware random available"));
    }
    return qx_obj_new_bytes_from_vstr(&bytes);
}
QX_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

// remove and unlink share one function object and so cannot drift apart. sep is a plain string
// constant, not a function.
constexpr qx_rom_map_elem_t os_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_os)},
    {QX_ROM_QSTR(QX_QSTR_uname), QX_ROM_PTR(&os_uname_obj)},
    {QX_ROM_QSTR(QX_QSTR_chdir), QX_ROM_PTR(&os_chdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_getcwd), QX_ROM_PTR(&os_getcwd_obj)},
    {QX_ROM_QSTR(QX_QSTR_getenv), QX_ROM_PTR(&os_getenv_obj)},
    {QX_ROM_QSTR(QX_QSTR_listdir), QX_ROM_PTR(&os_listdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_mkdir), QX_ROM_PTR(&os_mkdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_remove), QX_ROM_PTR(&os_remove_obj)},
    {QX_ROM_QSTR(QX_QSTR_rename), QX_ROM_PTR(&os_rename_obj)},
    {QX_ROM_QSTR(QX_QSTR_rmdir), QX_ROM_PTR(&os_rmdir_obj)},
    {QX_ROM_QSTR(QX_QSTR_stat), QX_ROM_PTR(&os_stat_obj)},
    {QX_ROM_QSTR(QX_QSTR_statvfs), QX_ROM_PTR(&os_statvfs_obj)},
    {QX_ROM_QSTR(QX_QSTR_unlink), QX_ROM_PTR(&os_remove_obj)},
    {QX_ROM_QSTR(QX_QSTR_utime), QX_ROM_PTR(&os_utime_obj)},
    {QX_ROM_QSTR(QX_QSTR_sync), QX_ROM_PTR(&os_sync_obj)},
    {QX_ROM_QSTR(QX_QSTR_urandom), QX_ROM_PTR(&os_urandom_obj)},
    {QX_ROM_QSTR(QX_QSTR_sep), QX_ROM_QSTR(QX_QSTR__slash_)},
};
QX_DEFINE_CONST_DICT(os_globals, os_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(os_module, os_globals);
