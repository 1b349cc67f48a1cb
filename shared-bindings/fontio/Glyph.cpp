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

void glyph_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t) {
    qx_print_str(print, "Glyph");
    qx_obj_attrtuple_print_helper(print, field_names, static_cast<const qx_obj_tuple_t*>(o_in));
}

void glyph_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    qx_obj_attrtuple_load_attr(field_names, self_in, attr, dest);
}

}  // namespace

qx_obj_t fontio_glyph_new(const qx_obj_t* fields) {
    // Eight items: never the shared empty tuple, so the type can be given.
    qx_obj_t t = qx_obj_new_tuple(glyph_fields, fields);
    static_cast<qx_obj_tuple_t*>(t)->base.type = &fontio_glyph_type;
    return t;
}

QX_DEFINE_CONST_OBJ_TYPE(fontio_glyph_type, QX_QSTR_Glyph, QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE,
                         QX_SLOT(make_new, glyph_make_new), QX_SLOT(print, glyph_print),
                         QX_SLOT(unary_op, qx_obj_tuple_unary_op), QX_SLOT(binary_op, qx_obj_tuple_binary_op),
                         QX_SLOT(attr, glyph_attr), QX_SLOT(subscr, qx_obj_tuple_subscr),
                         QX_SLOT_ITER_GETITER(qx_obj_tuple_getiter), QX_SLOT(parent, &qx_type_tuple));
