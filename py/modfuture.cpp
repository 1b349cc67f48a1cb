/*
 * __future__: every feature it names is always on here (annotations are
 * never evaluated, division is true division, print is a function), so the
 * module only has to let `from __future__ import X` succeed for them.
 */
#include "py/modfuture.h"

#include "py/objdict.h"
#include "py/objmodule.h"

namespace {

constexpr qx_rom_map_elem_t future_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR___future__)},
    {QX_ROM_QSTR(QX_QSTR_absolute_import), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_annotations), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_division), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_generator_stop), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_generators), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_nested_scopes), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_print_function), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_unicode_literals), QX_ROM_TRUE},
    {QX_ROM_QSTR(QX_QSTR_with_statement), QX_ROM_TRUE},
};
QX_DEFINE_CONST_DICT(future_globals, future_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module___future__, future_globals);
