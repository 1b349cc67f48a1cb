/*
 * The storage module: argument checks and the module table. Paths may be
 * relative; the implementation makes them absolute against the current
 * directory.
 */
#include "shared-bindings/storage/__init__.h"

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

// Turns Python calls into calls on the storage implementation. Functions with several arguments
// parse them against a constant table, check the types and then pass plain C values on; the USB
// drive switches just forward and return None. Paths go through path_arg, which raises for
// anything but a string and names the argument in the error. No state is kept here, so mount rules
// and their errors belong to the implementation.
const char* path_arg(qx_obj_t path, qstr name) {
    return qx_obj_str_get_str(qx_arg_validate_type_string(path, name));
}

qx_obj_t storage_mount(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    // These indices must keep the order of the table below, because the parser fills args by table
    // position.
    enum { ARG_filesystem, ARG_mount_path, ARG_readonly };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_filesystem, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_mount_path, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_readonly, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // Only a FAT filesystem object is accepted, the same type the module publishes as VfsFat. This
    // check runs before the path is looked at, so with two bad arguments the filesystem is the one
    // reported.
    qx_obj_t vfs = qx_arg_validate_type(args[ARG_filesystem].u_obj, &qx_fat_vfs_type, QX_QSTR_filesystem);
    common_hal_storage_mount(vfs, path_arg(args[ARG_mount_path].u_obj, QX_QSTR_mount_path), args[ARG_readonly].u_bool);
    return qx_const_none;
}
// The 0 is the least number of positional arguments. It lets the required arguments be given by
// keyword too; the parser still raises when one is missing.
QX_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 0, storage_mount);

qx_obj_t storage_umount(qx_obj_t mount) {
    // A string is taken as a mount path and anything else as the mounted filesystem object. The
    // object's type is not checked here, so the implementation has to cope with any object.
    if (qx_obj_is_str(mount)) {
        common_hal_storage_umount_path(qx_obj_str_get_str(mount));
    } else {
        common_hal_storage_umount_object(mount);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

// Unlike mount, readonly may be given by position here. Leaving it out means false, so a bare
// remount of a path asks for a writable volume. The write protection switch must be named by
// keyword.
qx_obj_t storage_remount(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_mount_path, ARG_readonly, ARG_disable_concurrent_write_protection };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_mount_path, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_readonly, QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_disable_concurrent_write_protection, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    common_hal_storage_remount(path_arg(args[ARG_mount_path].u_obj, QX_QSTR_mount_path), args[ARG_readonly].u_bool,
                               args[ARG_disable_concurrent_write_protection].u_bool);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 0, storage_remount);

qx_obj_t storage_getmount(qx_obj_t path) {
    // The result is handed to Python as it comes; when no mount matches, the outcome is decided by
    // the implementation.
    return common_hal_storage_getmount(path_arg(path, QX_QSTR_mount_path));
}
QX_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

qx_obj_t storage_map_file(size_t, const qx_obj_t*, qx_map_t*) {
    qx_raise_msg(&qx_type_NotImplementedError, nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_KW(storage_map_file_obj, 0, storage_map_file);

qx_obj_t storage_erase_filesystem(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_extended, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // Extended is judged by truthiness, so the default None counts as false. The implementation is
    // declared noreturn, which is why no return statement follows despite the object return type.
    common_hal_storage_erase_filesystem(qx_obj_is_true(args[0].u_obj));
}
QX_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

qx_obj_t storage_disable_usb_drive() {
    common_hal_storage_disable_usb_drive();
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(storage_disable_usb_drive_obj, storage_disable_usb_drive);

qx_obj_t storage_unsafe_disable_usb_drive() {
    common_hal_storage_unsafe_disable_usb_drive();
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(storage_unsafe_disable_usb_drive_obj, storage_unsafe_disable_usb_drive);

qx_obj_t storage_enable_usb_drive() {
    common_hal_storage_enable_usb_drive();
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(storage_enable_usb_drive_obj, storage_enable_usb_drive);

// Each entry points at a constant function object, so a new function needs both its definition
// macro above and a row here before Python can see it.
constexpr qx_rom_map_elem_t storage_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_storage)},
    {QX_ROM_QSTR(QX_QSTR_mount), QX_ROM_PTR(&storage_mount_obj)},
    {QX_ROM_QSTR(QX_QSTR_umount), QX_ROM_PTR(&storage_umount_obj)},
    {QX_ROM_QSTR(QX_QSTR_remount), QX_ROM_PTR(&storage_remount_obj)},
    {QX_ROM_QSTR(QX_QSTR_getmount), QX_ROM_PTR(&storage_getmount_obj)},
    {QX_ROM_QSTR(QX_QSTR_map_file), QX_ROM_PTR(&storage_map_file_obj)},
    {QX_ROM_QSTR(QX_QSTR_erase_filesystem), QX_ROM_PTR(&storage_erase_filesystem_obj)},
    {QX_ROM_QSTR(QX_QSTR_disable_usb_drive), QX_ROM_PTR(&storage_disable_usb_drive_obj)},
    {QX_ROM_QSTR(QX_QSTR_unsafe_disable_usb_drive), QX_ROM_PTR(&storage_unsafe_disable_usb_drive_obj)},
    {QX_ROM_QSTR(QX_QSTR_enable_usb_drive), QX_ROM_PTR(&storage_enable_usb_drive_obj)},
    {QX_ROM_QSTR(QX_QSTR_VfsFat), QX_ROM_PTR(&qx_fat_vfs_type)},
};
QX_DEFINE_CONST_DICT(storage_globals, storage_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(storage_module, storage_globals);
