// vectorio.Rectangle: size, corner radius, fill and outline colours, and the shared shape properties.
#include <algorithm>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/__init__.h"
#include "shared-module/vectorio/Rectangle.h"

namespace {

// Builds the Python-facing Rectangle type from a constructor, the rectangle's own properties and
// the entries common to the shapes. The setters reach the native struct through native(), so
// subclass instances work too, then convert the new value, store it and notify on_dirty. Radius
// and outline width are bounded by the sides, so a setter for either group checks against the
// current values of the other. Position, visibility and pixel shader live in the vector shape that
// vectorio_attach creates, which the draw protocol record leads to.
vectorio_rectangle_t* native(qx_obj_t self_in) {
    return vectorio_native<vectorio_rectangle_t>(self_in, &vectorio_rectangle_type);
}

// Narrows a Python integer to the 16-bit field only after the range 1 to 65535 is confirmed, so a
// side is never zero and never wraps.
uint16_t checked_side(qx_int_t side, qstr name) {
    return vectorio_checked_size(side, name);
}

// Corner radius and outline width lie within half the smaller side.
uint16_t checked_inset(qx_int_t v, uint16_t width, uint16_t height, qstr name) {
    // The division rounds down: a 10 by 7 rectangle has a smaller side of 7 and so a limit of 3,
    // and a side of 1 leaves 0 as the only value. The limit is at most 32767, so the cast loses
    // nothing.
    return static_cast<uint16_t>(qx_arg_validate_int_range(v, 0, std::min(width, height) / 2, name));
}

// Checks the sides, insets and outline colour before it allocates, so a bad one of these raises
// with no half-built object left behind.
qx_obj_t rectangle_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // These indexes pick entries out of args, so their order must match the rows of the allowed
    // table exactly.
    enum { ARG_pixel_shader, ARG_width, ARG_height, ARG_x, ARG_y, ARG_color_index, ARG_radius, ARG_outline_width,
           ARG_outline_color_index };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_pixel_shader, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_width, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_height, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_x, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_color_index, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_radius, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_outline_width, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_outline_color_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    uint16_t width = checked_side(args[ARG_width].u_int, QX_QSTR_width);
    uint16_t height = checked_side(args[ARG_height].u_int, QX_QSTR_height);
    // The sides have to be checked first, because they set the limit for the radius and the
    // outline width.
    uint16_t radius = checked_inset(args[ARG_radius].u_int, width, height, QX_QSTR_radius);
    uint16_t outline_width = checked_inset(args[ARG_outline_width].u_int, width, height, QX_QSTR_outline_width);
    // None becomes -1 here, which the index + 1 storage turns into 0, the mark for no outline
    // colour.
    qx_int_t outline_color = vectorio_outline_index_from_obj(args[ARG_outline_color_index].u_obj);
    auto* self = qx_obj_malloc<vectorio_rectangle_t>(type);
    common_hal_vectorio_rectangle_construct(self, width, height, args[ARG_color_index].u_int, radius, outline_width,
                                            outline_color);
    // The vector shape is given this object, its area and pixel callbacks and the address of its
    // on_dirty field. Until draw_protocol_instance is set here, the shared properties such as x
    // and hidden have nothing to work on.
    vectorio_attach(self, common_hal_vectorio_rectangle_get_area, common_hal_vectorio_rectangle_get_pixel,
                    args[ARG_pixel_shader].u_obj, args[ARG_x].u_int, args[ARG_y].u_int);
    return self;
}

// A new width or height keeps the radius and outline width within half the smaller side.
void set_size(vectorio_rectangle_t* self, uint16_t width, uint16_t height) {
    // Both checks come before either store, so a refused size leaves the rectangle as it was. With
    // a radius of 5 on a 20 by 10 rectangle, a new height of 8 lowers the limit to 4 and is
    // refused; the radius must be reduced first.
    checked_inset(self->radius, width, height, QX_QSTR_radius);
    checked_inset(self->outline_width, width, height, QX_QSTR_outline_width);
    self->width = width;
    self->height = height;
    // The notice follows both stores, so whatever reacts to it finds the new width and height
    // together.
    vectorio_notify(&self->on_dirty);
}

qx_obj_t get_width(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(native(self_in)->width);
}
QX_DEFINE_CONST_FUN_OBJ_1(get_width_obj, get_width);

// Passes the current height along with the new width, so that set_size can test the insets against
// the resulting rectangle.
qx_obj_t set_width(qx_obj_t self_in, qx_obj_t v) {
    vectorio_rectangle_t* self = native(self_in);
    set_size(self, checked_side(qx_obj_get_int(v), QX_QSTR_width), self->height);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(set_width_obj, set_width);
QX_DEFINE_CONST_PROPERTY(width_obj, QX_ROM_PTR(&get_width_obj), QX_ROM_PTR(&set_width_obj));

qx_obj_t get_height(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(native(self_in)->height);
}
QX_DEFINE_CONST_FUN_OBJ_1(get_height_obj, get_height);

qx_obj_t set_height(qx_obj_t self_in, qx_obj_t v) {
    vectorio_rectangle_t* self = native(self_in);
    set_size(self, self->width, checked_side(qx_obj_get_int(v), QX_QSTR_height));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(set_height_obj, set_height);
QX_DEFINE_CONST_PROPERTY(height_obj, QX_ROM_PTR(&get_height_obj), QX_ROM_PTR(&set_height_obj));

// radius and outline_width: int properties within half the smaller side.
#define RECTANGLE_INSET_PROPERTY(field)                                                             \
    qx_obj_t get_##field(qx_obj_t self_in) {                                                        \
        return QX_OBJ_NEW_SMALL_INT(native(self_in)->field);                                        \
    }                                                                                               \
    QX_DEFINE_CONST_FUN_OBJ_1(get_##field##_obj, get_##field);                                      \
    qx_obj_t set_##field(qx_obj_t self_in, qx_obj_t v) {                                            \
        vectorio_rectangle_t* self = native(self_in);                                               \
        self->field = checked_inset(qx_obj_get_int(v), self->width, self->height, QX_QSTR_##field); \
        vectorio_notify(&self->on_dirty);                                                           \
        return qx_const_none;                                                                       \
    }                                                                                               \
    QX_DEFINE_CONST_FUN_OBJ_2(set_##field##_obj, set_##field);                                      \
    QX_DEFINE_CONST_PROPERTY(field##_obj, QX_ROM_PTR(&get_##field##_obj), QX_ROM_PTR(&set_##field##_obj))

// The two insets are checked against the current sides but not against each other, so setting one
// never depends on the value of the other.
RECTANGLE_INSET_PROPERTY(radius);
RECTANGLE_INSET_PROPERTY(outline_width);
// Expands to accessors that call this file's native() and to color_index_obj, which the locals
// table below refers to by name.
VECTORIO_COLOR_INDEX_PROPERTY();
VECTORIO_OUTLINE_INDEX_PROPERTY();

const qx_rom_map_elem_t rectangle_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&width_obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&height_obj)},
    {QX_ROM_QSTR(QX_QSTR_color_index), QX_ROM_PTR(&color_index_obj)},
    {QX_ROM_QSTR(QX_QSTR_radius), QX_ROM_PTR(&radius_obj)},
    {QX_ROM_QSTR(QX_QSTR_outline_width), QX_ROM_PTR(&outline_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_outline_color_index), QX_ROM_PTR(&outline_color_index_obj)},
    VECTORIO_VECTOR_SHAPE_LOCALS,
};
QX_DEFINE_CONST_DICT(rectangle_locals_dict, rectangle_locals_table);

// Defines rectangle_draw_protocol, which the type's protocol slot needs. Its self getter casts to
// the native base first, so it also answers for subclass instances.
VECTORIO_DRAW_PROTOCOL(rectangle, vectorio_rectangle_t, vectorio_rectangle_type);

}  // namespace

// Defined outside the unnamed namespace because the module's globals table refers to it from
// another file.
QX_DEFINE_CONST_OBJ_TYPE(vectorio_rectangle_type, QX_QSTR_Rectangle, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, rectangle_make_new), QX_SLOT(protocol, &rectangle_draw_protocol),
                         QX_SLOT(locals_dict, &rectangle_locals_dict));
