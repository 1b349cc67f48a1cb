/*
 * The locale module: the language of the build's message catalogue, which
 * is fixed when the firmware is built, and its one encoding.
 */
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/vstr.h"
#include "shared-bindings/locale/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

qx_obj_t locale_getlocale() {
    vstr_t tag;
    qx_print_t print;
    vstr_init_print(&tag, 8, &print);
    qx_printf(&print, "%S", QX_ERROR_TEXT("en_US"));
    qx_obj_t items[2] = {qx_obj_new_str_from_vstr(&tag), QX_OBJ_NEW_QSTR(QX_QSTR_utf_dash_8)};
    return qx_obj_new_tuple(2, items);
}
QX_DEFINE_CONST_FUN_OBJ_0(locale_getlocale_obj, locale_getlocale);

const qx_rom_map_elem_t locale_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_locale)},
    {QX_ROM_QSTR(QX_QSTR_getlocale), QX_ROM_PTR(&locale_getlocale_obj)},
};
QX_DEFINE_CONST_DICT(locale_globals, locale_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_locale, locale_globals);
