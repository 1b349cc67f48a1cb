/*
 * sys. The version texts and records are constant data. path is the only
 * attribute a program may assign: it lives in the VM state's sys_mutable
 * slots, indexed through sys_mutable_keys; argv and modules are read from the
 * state because those objects are made afresh for every run.
 */
#include "py/modsys.h"

#include "board/build_settings.h"
#include "py/builtins_deps.h"
#include "py/misc.h"
#include "py/mpz.h"
#include "py/nlr.h"
#include "py/objconst.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/state.h"

namespace {

// Serves sys from two sources: a constant globals table built from the objects below, and
// qx_module_sys_attr, which reads the values that change from run to run out of the VM state. A
// load or store reports its outcome through dest.
constexpr char version_text[] = "3.4.0; Tindral 11.0.0-beta.0 on 2026-11-24";
constinit const qx_const_str_t version_obj = qx_const_str(version_text);
constinit const qx_const_str_t machine_obj = qx_const_str(tn_board_description);

// The written length must match the template argument, here 3.
constinit const qx_const_tuple_t<3> version_info_obj = {
    {&qx_type_tuple}, 3, {QX_ROM_INT(3), QX_ROM_INT(4), QX_ROM_INT(0)}};
constinit const qx_const_tuple_t<4> impl_version_obj = {
    {&qx_type_tuple}, 4, {QX_ROM_INT(11), QX_ROM_INT(0), QX_ROM_INT(0), QX_ROM_QSTR(QX_QSTR_)}};

// The names stand in the same order as the values in implementation_obj. The pointer to them sits
// in the extra slot after the four items, outside the tuple's length of 4.
constexpr uint32_t impl_fields[] = {QX_QSTR_name, QX_QSTR_version, QX_QSTR__machine, QX_QSTR__qxy};
constinit const qx_const_tuple_t<4, 1> implementation_obj = {
    {&qx_type_attrtuple},
    4,
    {QX_ROM_QSTR(QX_QSTR_tindral), QX_ROM_PTR(&impl_version_obj), QX_ROM_PTR(&machine_obj), QX_ROM_INT(0x306),
     QX_ROM_PTR(impl_fields)}};

// 2147483647 leaves the small-int range, so it is a constant big int.
constinit mpz_dig_t maxsize_digits[] = {0xffff, 0x7fff};
// Digits are stored low first: 0xffff + 0x7fff * 65536 = 2147483647. The 1 marks the digit array
// as fixed, so the mpz code neither frees nor regrows it.
constinit const qx_obj_int_t maxsize_obj = {{&qx_type_int}, {0, 1, 2, 2, maxsize_digits}};

// Does not return: it raises SystemExit with the optional argument passed on as given.
qx_obj_t sys_exit(size_t n_args, const qx_obj_t* args) {
    nlr_raise(qx_obj_new_exception_args(&qx_type_SystemExit, n_args, args));
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

constexpr qx_rom_map_elem_t sys_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_sys)},
    {QX_ROM_QSTR(QX_QSTR_version), QX_ROM_PTR(&version_obj)},
    {QX_ROM_QSTR(QX_QSTR_version_info), QX_ROM_PTR(&version_info_obj)},
    {QX_ROM_QSTR(QX_QSTR_implementation), QX_ROM_PTR(&implementation_obj)},
    {QX_ROM_QSTR(QX_QSTR_platform), QX_ROM_QSTR(QX_QSTR_Zephyr)},
    {QX_ROM_QSTR(QX_QSTR_byteorder), QX_ROM_QSTR(QX_QSTR_little)},
    {QX_ROM_QSTR(QX_QSTR_maxsize), QX_ROM_PTR(&maxsize_obj)},
    {QX_ROM_QSTR(QX_QSTR_exit), QX_ROM_PTR(&sys_exit_obj)},
    {QX_ROM_QSTR(QX_QSTR_stdin), QX_ROM_PTR(&qx_sys_stdin_obj)},
    {QX_ROM_QSTR(QX_QSTR_stdout), QX_ROM_PTR(&qx_sys_stdout_obj)},
    {QX_ROM_QSTR(QX_QSTR_stderr), QX_ROM_PTR(&qx_sys_stderr_obj)},
};
QX_DEFINE_CONST_DICT(sys_globals, sys_globals_table);

// Key i belongs to slot i of sys_mutable, and the 0 ends the list.
constexpr uint16_t sys_mutable_keys[] = {QX_QSTR_path, 0};
// Leaves out the terminator, so 2 entries match 1 slot; adding a key without a slot in the VM
// state stops the build.
static_assert(QX_ARRAY_SIZE(sys_mutable_keys) - 1 == QX_ARRAY_SIZE(qx_state_vm_t{}.sys_mutable));

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_sys, sys_globals);

void qx_module_sys_attr(qx_obj_t self, qstr attr, qx_obj_t* dest) {
    (void)self;
    // A null dest[0] means a load. Stores to argv or modules fail this test and reach the generic
    // handler, whose key list has only path, so they stay unanswered.
    if (dest[0] == QX_OBJ_NULL && attr == QX_QSTR_argv) {
        dest[0] = QX_STATE_VM(qx_sys_argv_obj);
    } else if (dest[0] == QX_OBJ_NULL && attr == QX_QSTR_modules) {
        // Hands out the state's own dict, not a copy, so changes a program makes to it affect the
        // interpreter's record of loaded modules.
        dest[0] = QX_OBJ_FROM_PTR(QX_STATE_VM(qx_loaded_modules_dict));
    } else {
        qx_module_generic_attr(attr, dest, sys_mutable_keys, QX_STATE_VM(sys_mutable));
    }
}
