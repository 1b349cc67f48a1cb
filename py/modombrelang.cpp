/*
 * ombrelang: `const` is the identity at run time; the parser folds
 * `X = const(...)` itself, so calls reach this only where it cannot.
 */
#include "py/modombrelang.h"

#include "py/builtins_deps.h"

namespace {

QX_DEFINE_CONST_FUN_OBJ_1(ombrelang_const_obj, qx_identity);

constexpr qx_rom_map_elem_t ombrelang_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ombrelang)},
    {QX_ROM_QSTR(QX_QSTR_const), QX_ROM_PTR(&ombrelang_const_obj)},
};
QX_DEFINE_CONST_DICT(ombrelang_globals, ombrelang_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_ombrelang, ombrelang_globals);
