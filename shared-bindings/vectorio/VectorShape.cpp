/*
 * The properties all three shapes share. A shape's drawing state is its
 * hidden vector shape, found through the draw protocol record of the
 * shape's type, so Python subclasses of the shapes work too.
 */
#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/__init__.h"

namespace {

// Implements the properties and the contains method that work alike for each shape, whatever its
// geometry. A call arrives with the shape object, and vshape() asks the draw protocol record of
// its type for the vector shape behind it, on which the common_hal function then acts. The end of
// the file converts colour indexes between Python values and the stored form, in which 0 is kept
// free to mean no colour.
vectorio_vector_shape_t* vshape(qx_obj_t self_in) {
    qx_obj_t self = vectorio_draw_protocol_of(self_in)->draw_get_protocol_self(self_in);
    return static_cast<vectorio_vector_shape_t*>(QX_OBJ_TO_PTR(self));
}

// Gives SHAPE_PROPERTY a function to use as its wrap step; the signed 16-bit parameter keeps
// negative coordinates negative.
qx_obj_t small_int(int16_t v) {
    return QX_OBJ_NEW_SMALL_INT(v);
}

// The identity step for properties whose common_hal getter and setter already deal in Python
// objects.
qx_obj_t same(qx_obj_t v) {
    return v;
}

// A read/write property over common_hal_vectorio_vector_shape_get_/set_name,
// answering wrap(value) and storing unwrap(assigned object).
#define SHAPE_PROPERTY(name, wrap, unwrap)                                                      \
    qx_obj_t get_##name(qx_obj_t self_in) {                                                     \
        return wrap(common_hal_vectorio_vector_shape_get_##name(vshape(self_in)));              \
    }                                                                                           \
    QX_DEFINE_CONST_FUN_OBJ_1(get_##name##_obj, get_##name);                                    \
    qx_obj_t set_##name(qx_obj_t self_in, qx_obj_t v) {                                         \
        common_hal_vectorio_vector_shape_set_##name(vshape(self_in), unwrap(v));                \
        return qx_const_none;                                                                   \
    }                                                                                           \
    QX_DEFINE_CONST_FUN_OBJ_2(set_##name##_obj, set_##name)

SHAPE_PROPERTY(x, small_int, qx_obj_get_int);
SHAPE_PROPERTY(y, small_int, qx_obj_get_int);
SHAPE_PROPERTY(location, same, same);
// The setter goes by truth value, so any object that can be tested for truth is accepted, not just
// a bool.
SHAPE_PROPERTY(hidden, qx_obj_new_bool, qx_obj_is_true);
SHAPE_PROPERTY(pixel_shader, same, same);

qx_obj_t contains(qx_obj_t self_in, qx_obj_t x, qx_obj_t y) {
    return qx_obj_new_bool(
        common_hal_vectorio_vector_shape_contains(vshape(self_in), qx_obj_get_int(x), qx_obj_get_int(y)));
}

}  // namespace

QX_DEFINE_CONST_PROPERTY(vectorio_vector_shape_x_obj, QX_ROM_PTR(&get_x_obj), QX_ROM_PTR(&set_x_obj));
QX_DEFINE_CONST_PROPERTY(vectorio_vector_shape_y_obj, QX_ROM_PTR(&get_y_obj), QX_ROM_PTR(&set_y_obj));
QX_DEFINE_CONST_PROPERTY(vectorio_vector_shape_location_obj, QX_ROM_PTR(&get_location_obj),
                         QX_ROM_PTR(&set_location_obj));
QX_DEFINE_CONST_PROPERTY(vectorio_vector_shape_hidden_obj, QX_ROM_PTR(&get_hidden_obj), QX_ROM_PTR(&set_hidden_obj));
QX_DEFINE_CONST_PROPERTY(vectorio_vector_shape_pixel_shader_obj, QX_ROM_PTR(&get_pixel_shader_obj),
                         QX_ROM_PTR(&set_pixel_shader_obj));
QX_DEFINE_CONST_FUN_OBJ_3(vectorio_vector_shape_contains_obj, contains);

// The cast keeps the answer within 16 bits: a stored 5 reads as 4, while a stored 0 gives -1 and
// so reads as 65535.
qx_obj_t vectorio_index_to_obj(uint16_t stored) {
    return QX_OBJ_NEW_SMALL_INT(static_cast<uint16_t>(stored - 1));
}

// Differs from vectorio_index_to_obj only at 0, which reads as None; a stored 1 is colour 0.
qx_obj_t vectorio_outline_index_to_obj(uint16_t stored) {
    return stored == 0 ? qx_const_none : QX_OBJ_NEW_SMALL_INT(stored - 1);
}

// Only None can produce -1, since an integer below 0 is refused.
qx_int_t vectorio_outline_index_from_obj(qx_obj_t value) {
    if (value == qx_const_none) {
        return -1;
    }
    return qx_arg_validate_int_min(qx_arg_validate_type_int(value, QX_QSTR_outline_color_index), 0,
                                   QX_QSTR_outline_color_index);
}
