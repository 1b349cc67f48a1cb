/*
 * lvfontio.OnDiskFont(file_path, max_glyphs=100): a font file on the drive
 * with its glyph cache. Python has no deinit for it: the file stays open
 * until the object is collected, since glyphs are read on demand.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/lvfontio/OnDiskFont.h"

namespace {

// Gives Python a font object made from a path, with a bitmap property and a bounding box method.
// The constructor checks the path and hands the work to the common_hal layer, and each later call
// turns its self argument back into the native struct here and forwards it. That conversion is a
// plain cast without a type check, so it may be used only on objects of this type.
lvfontio_ondiskfont_t* native(qx_obj_t self_in) {
    return static_cast<lvfontio_ondiskfont_t*>(QX_OBJ_TO_PTR(self_in));
}

// The path must be a string and is checked before the object is allocated. max_glyphs can be given
// by position or by keyword, since its row lacks the keyword-only flag.
qx_obj_t ondiskfont_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_file_path, ARG_max_glyphs };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_file_path, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_max_glyphs, QX_ARG_INT, qx_arg_default_int(100)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t path = qx_arg_validate_type_string(args[ARG_file_path].u_obj, QX_QSTR_file_path);
    auto* self = qx_obj_malloc<lvfontio_ondiskfont_t>(type);
    common_hal_lvfontio_ondiskfont_construct(self, qx_obj_str_get_str(path),
                                             static_cast<uint16_t>(args[ARG_max_glyphs].u_int), true);
    return self;
}

// A null bitmap from the font layer becomes None, so a script must be ready for a font without
// one.
qx_obj_t ondiskfont_get_bitmap(qx_obj_t self_in) {
    displayio_bitmap_t* bitmap = common_hal_lvfontio_ondiskfont_get_bitmap(native(self_in));
    return bitmap == nullptr ? qx_const_none : static_cast<qx_obj_t>(bitmap);
}
QX_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bitmap_obj, ondiskfont_get_bitmap);
// Only a getter is supplied, which makes bitmap read-only.
QX_DEFINE_CONST_PROPERTY(ondiskfont_bitmap_obj, QX_ROM_PTR(&ondiskfont_get_bitmap_obj), QX_ROM_NONE);

qx_obj_t ondiskfont_get_bounding_box(qx_obj_t self_in) {
    return common_hal_lvfontio_ondiskfont_get_bounding_box(native(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bounding_box_obj, ondiskfont_get_bounding_box);

// bitmap is read as an attribute, while get_bounding_box has to be called.
const qx_rom_map_elem_t ondiskfont_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_bitmap), QX_ROM_PTR(&ondiskfont_bitmap_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_bounding_box), QX_ROM_PTR(&ondiskfont_get_bounding_box_obj)},
};
QX_DEFINE_CONST_DICT(ondiskfont_locals_dict, ondiskfont_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(lvfontio_ondiskfont_type, QX_QSTR_OnDiskFont, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, ondiskfont_make_new), QX_SLOT(locals_dict, &ondiskfont_locals_dict));
