/*
 * The atexit module: register(func, *args, **kwargs) keeps a call for the end
 * of the program; unregister(func) disables every registration of func.
 */
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-module/atexit/__init__.h"

namespace {

qx_obj_t atexit_register(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    shared_module_atexit_register(pos_args[0], n_args - 1, pos_args + 1, kw_args);
    return pos_args[0];
}
QX_DEFINE_CONST_FUN_OBJ_KW(atexit_register_obj, 1, atexit_register);

qx_obj_t atexit_unregister(qx_obj_t func) {
    shared_module_atexit_unregister(func);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(atexit_unregister_obj, atexit_unregister);

const qx_rom_map_elem_t atexit_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_atexit)},
    {QX_ROM_QSTR(QX_QSTR_register), QX_ROM_PTR(&atexit_register_obj)},
    {QX_ROM_QSTR(QX_QSTR_unregister), QX_ROM_PTR(&atexit_unregister_obj)},
};
QX_DEFINE_CONST_DICT(atexit_globals, atexit_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_atexit, atexit_globals);
