/*
 * fontio.BuiltinFont: the constant fonts' Python face. There is no
 * constructor; terminalio.FONT is the one such font.
 */
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/fontio/__init__.h"
#include "shared-module/fontio/BuiltinFont.h"

namespace {

// The record is handed on as const, so none of the methods here can change the font through it.
const fontio_builtinfont_t* native(qx_obj_t self_in) {
    return static_cast<const fontio_builtinfont_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_obj_t builtinfont_bitmap_get(qx_obj_t self_in) {
    return common_hal_fontio_builtinfont_get_bitmap(native(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(builtinfont_bitmap_get_obj, builtinfont_bitmap_get);
// The second entry is the setter's place; None there makes bitmap read-only.
QX_DEFINE_CONST_PROPERTY(builtinfont_bitmap_obj, QX_ROM_PTR(&builtinfont_bitmap_get_obj), QX_ROM_NONE);

qx_obj_t builtinfont_get_bounding_box(qx_obj_t self_in) {
    return common_hal_fontio_builtinfont_get_bounding_box(native(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bounding_box_obj, builtinfont_get_bounding_box);

qx_obj_t builtinfont_get_glyph(qx_obj_t self_in, qx_obj_t codepoint) {
    // Only an integer is accepted; a one-character string is refused, so a program passes
    // ord("A"), which is 65.
    qx_int_t cp = qx_arg_validate_type_int(codepoint, QX_QSTR_codepoint);
    // The lookup takes an unsigned number, so a negative code point arrives as a very large one:
    // -1 becomes 4294967295.
    return common_hal_fontio_builtinfont_get_glyph(native(self_in), static_cast<uint32_t>(cp));
}
// The fixed count of two is self and the code point.
QX_DEFINE_CONST_FUN_OBJ_2(builtinfont_get_glyph_obj, builtinfont_get_glyph);

const qx_rom_map_elem_t builtinfont_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_bitmap), QX_ROM_PTR(&builtinfont_bitmap_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_bounding_box), QX_ROM_PTR(&builtinfont_get_bounding_box_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_glyph), QX_ROM_PTR(&builtinfont_get_glyph_obj)},
};
QX_DEFINE_CONST_DICT(builtinfont_locals_dict, builtinfont_locals_table);

}  // namespace

// There is no make_new slot, so calling the type from Python cannot create a font.
QX_DEFINE_CONST_OBJ_TYPE(fontio_builtinfont_type, QX_QSTR_BuiltinFont, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(locals_dict, &builtinfont_locals_dict));
