/*
 * fontio.Glyph: a tuple of eight named fields, so it indexes, compares and
 * unpacks as a tuple and reads its fields by name.
 */
#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/fontio/__init__.h"

namespace {

constexpr size_t glyph_fields = 8;
constexpr uint32_t field_names[glyph_fields] = {
    QX_QSTR_bitmap, QX_QSTR_tile_index, QX_QSTR_width,   QX_QSTR_height,
    QX_QSTR_dx,     QX_QSTR_dy,         QX_QSTR_shift_x, QX_QSTR_shift_y,
};

qx_obj_t glyph_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(glyph_fields, glyph_fields, false));
    return fontio_glyph_new(args);
}

}  // namespace

qx_obj_t fontio_glyph_new(const qx_obj_t* fields) {
    // Eight items: never the shared empty tuple, so the type can be given.
    qx_obj_t t = qx_obj_new_tuple(glyph_fields, fields);
    static_cast<qx_obj_tuple_t*>(t)->base.type = &fontio_glyph_type;
    return t;
}

QX_DEFINE_CONST_NAMED_FIELDS_TYPE(fontio_glyph_type, QX_QSTR_Glyph, glyph_make_new, field_names);
