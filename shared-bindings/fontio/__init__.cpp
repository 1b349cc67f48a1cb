/*
 * The fontio module: fonts of fixed glyphs on a sheet, and the Glyph record
 * that describes where a character lies on it.
 */
#include "shared-bindings/fontio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"

namespace {

const qx_rom_map_elem_t fontio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_fontio)},
    {QX_ROM_QSTR(QX_QSTR_BuiltinFont), QX_ROM_PTR(&fontio_builtinfont_type)},
    {QX_ROM_QSTR(QX_QSTR_Glyph), QX_ROM_PTR(&fontio_glyph_type)},
};
QX_DEFINE_CONST_DICT(fontio_globals, fontio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(fontio_module, fontio_globals);
