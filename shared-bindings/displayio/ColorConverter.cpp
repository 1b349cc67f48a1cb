/*
 * displayio.ColorConverter: direct colours in one input colour space, with at
 * most one transparent colour; convert() answers RGB565.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/enum.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/ColorConverter.h"

namespace {

// Parses the Python arguments of a colour converter and passes them to the common_hal functions
// that work on the native struct. The constructor settles the input colour space and dithering,
// while convert() takes its target from the output colour space stored in the same object.
// native() is a bare cast, so it relies on self being a ColorConverter.
displayio_colorconverter_t* native(qx_obj_t self_in) {
    return static_cast<displayio_colorconverter_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_obj_t colorconverter_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_input_colorspace, ARG_dither };
    // Both arguments are keyword-only and optional, so a call with no arguments gives an RGB888
    // converter without dithering.
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_input_colorspace, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_dither, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t space_in = args[ARG_input_colorspace].u_obj;
    // None, the default, is not an enum member, so it is handled before tn_enum_value, which turns
    // a ColorSpace member into its number.
    int space = space_in == qx_const_none
                    ? DISPLAYIO_COLORSPACE_RGB888
                    : tn_enum_value(&displayio_colorspace_type, space_in, QX_QSTR_input_colorspace);
    // Allocated without a finaliser, unlike a Bitmap; the locals table has no deinit either.
    auto* self = qx_obj_malloc<displayio_colorconverter_t>(type);
    common_hal_displayio_colorconverter_construct(self, args[ARG_dither].u_bool,
                                                  static_cast<displayio_colorspace_t>(space));
    return self;
}

qx_obj_t colorconverter_convert(qx_obj_t self_in, qx_obj_t color) {
    qx_int_t c = qx_arg_validate_type_int(color, QX_QSTR_color);
    displayio_colorconverter_t* self = native(self_in);
    // The cast keeps the low 32 bits, so a colour of -1 is passed on as 4294967295.
    return qx_obj_new_int_from_uint(
        common_hal_displayio_colorconverter_convert(self, &self->output_colorspace, static_cast<uint32_t>(c)));
}
QX_DEFINE_CONST_FUN_OBJ_2(colorconverter_convert_obj, colorconverter_convert);

// Builds colorconverter_dither_obj, which the locals table refers to, from this getter and setter.
DISPLAYIO_BOOL_PROPERTY(colorconverter_dither, common_hal_displayio_colorconverter_get_dither,
                        common_hal_displayio_colorconverter_set_dither);

qx_obj_t colorconverter_make_transparent(qx_obj_t self_in, qx_obj_t color) {
    common_hal_displayio_colorconverter_make_transparent(native(self_in),
                                                         static_cast<uint32_t>(qx_obj_get_int(color)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_transparent_obj, colorconverter_make_transparent);

// The colour is passed on as given; no comparison with the current transparent colour is made at
// this level.
qx_obj_t colorconverter_make_opaque(qx_obj_t self_in, qx_obj_t color) {
    common_hal_displayio_colorconverter_make_opaque(native(self_in), static_cast<uint32_t>(qx_obj_get_int(color)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_opaque_obj, colorconverter_make_opaque);

// Neither this table nor the constructor offers the output colour space, so Python code cannot
// choose it through this class.
const qx_rom_map_elem_t colorconverter_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_convert), QX_ROM_PTR(&colorconverter_convert_obj)},
    {QX_ROM_QSTR(QX_QSTR_dither), QX_ROM_PTR(&colorconverter_dither_obj)},
    {QX_ROM_QSTR(QX_QSTR_make_transparent), QX_ROM_PTR(&colorconverter_make_transparent_obj)},
    {QX_ROM_QSTR(QX_QSTR_make_opaque), QX_ROM_PTR(&colorconverter_make_opaque_obj)},
};
QX_DEFINE_CONST_DICT(colorconverter_locals_dict, colorconverter_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(displayio_colorconverter_type, QX_QSTR_ColorConverter, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, colorconverter_make_new), QX_SLOT(locals_dict, &colorconverter_locals_dict));
