// vectorio.Circle: radius, fill and outline colours, and the shared shape properties.
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/__init__.h"
#include "shared-module/vectorio/Circle.h"

namespace {

// Exposes a filled circle with an optional outline to scripts, on top of the shape code shared by
// vectorio. Construction and the setters use the same checking helpers, which keep the outline
// width between 0 and the radius. A setter validates first, then stores the value, then notifies
// through on_dirty. The macros contribute the colour properties, the common shape attributes and
// the draw protocol that the type object at the end ties together.
vectorio_circle_t* native(qx_obj_t self_in) {
    return vectorio_native<vectorio_circle_t>(self_in, &vectorio_circle_type);
}

uint16_t checked_radius(qx_int_t radius) {
    return vectorio_checked_size(radius, QX_QSTR_radius);
}

// The radius is itself a uint16_t, so any width that passes fits the cast. With radius 10, widths
// 0 to 10 are accepted and 11 raises.
uint16_t checked_outline_width(qx_int_t width, uint16_t radius) {
    return static_cast<uint16_t>(qx_arg_validate_int_range(width, 0, radius, QX_QSTR_outline_width));
}

qx_obj_t circle_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // The order must match the rows of allowed, because these values index the parsed arguments.
    enum { ARG_pixel_shader, ARG_radius, ARG_x, ARG_y, ARG_color_index, ARG_outline_width, ARG_outline_color_index };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_pixel_shader, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_radius, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_x, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_color_index, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_outline_width, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_outline_color_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // The radius has to be settled first, since it is the upper limit for the outline width on the
    // next line.
    uint16_t radius = checked_radius(args[ARG_radius].u_int);
    uint16_t outline_width = checked_outline_width(args[ARG_outline_width].u_int, radius);
    // Passed as an object and not as an integer because the default is None; the helper turns
    // either form into the integer the constructor takes.
    qx_int_t outline_color = vectorio_outline_index_from_obj(args[ARG_outline_color_index].u_obj);
    // Nothing is allocated until the radius, outline width and outline colour have been converted.
    auto* self = qx_obj_malloc<vectorio_circle_t>(type);
    common_hal_vectorio_circle_construct(self, radius, args[ARG_color_index].u_int, outline_width, outline_color);
    // Hands the circle's own area and pixel functions to the shared shape code, together with the
    // shader and position, so that code needs no knowledge of circles.
    vectorio_attach(self, common_hal_vectorio_circle_get_area, common_hal_vectorio_circle_get_pixel,
                    args[ARG_pixel_shader].u_obj, args[ARG_x].u_int, args[ARG_y].u_int);
    return self;
}

qx_obj_t get_radius(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(native(self_in)->radius);
}
QX_DEFINE_CONST_FUN_OBJ_1(get_radius_obj, get_radius);

qx_obj_t set_radius(qx_obj_t self_in, qx_obj_t v) {
    vectorio_circle_t* self = native(self_in);
    uint16_t radius = checked_radius(qx_obj_get_int(v));
    // Called only for the exception it may raise. With an outline width of 5, setting the radius
    // to 4 fails and the old radius stays; to shrink both, a script has to lower the outline width
    // first.
    checked_outline_width(self->outline_width, radius);
    self->radius = radius;
    // Comes after the store, so whoever is notified finds the new radius in place.
    vectorio_notify(&self->on_dirty);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(set_radius_obj, set_radius);
QX_DEFINE_CONST_PROPERTY(radius_obj, QX_ROM_PTR(&get_radius_obj), QX_ROM_PTR(&set_radius_obj));

// Supplies color_index_obj, which the locals table below refers to.
VECTORIO_COLOR_INDEX_PROPERTY();

qx_obj_t get_outline_width(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(native(self_in)->outline_width);
}
QX_DEFINE_CONST_FUN_OBJ_1(get_outline_width_obj, get_outline_width);

qx_obj_t set_outline_width(qx_obj_t self_in, qx_obj_t v) {
    vectorio_circle_t* self = native(self_in);
    // The limit is the current radius, so a script that enlarges both must set the radius first.
    self->outline_width = checked_outline_width(qx_obj_get_int(v), self->radius);
    vectorio_notify(&self->on_dirty);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(set_outline_width_obj, set_outline_width);
QX_DEFINE_CONST_PROPERTY(outline_width_obj, QX_ROM_PTR(&get_outline_width_obj), QX_ROM_PTR(&set_outline_width_obj));

VECTORIO_OUTLINE_INDEX_PROPERTY();

// The last entry expands to the attributes that the vectorio shapes have in common.
const qx_rom_map_elem_t circle_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_radius), QX_ROM_PTR(&radius_obj)},
    {QX_ROM_QSTR(QX_QSTR_color_index), QX_ROM_PTR(&color_index_obj)},
    {QX_ROM_QSTR(QX_QSTR_outline_width), QX_ROM_PTR(&outline_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_outline_color_index), QX_ROM_PTR(&outline_color_index_obj)},
    VECTORIO_VECTOR_SHAPE_LOCALS,
};
QX_DEFINE_CONST_DICT(circle_locals_dict, circle_locals_table);

// Defines circle_draw_protocol, which the type needs for its protocol slot.
VECTORIO_DRAW_PROTOCOL(circle, vectorio_circle_t, vectorio_circle_type);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(vectorio_circle_type, QX_QSTR_Circle, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, circle_make_new), QX_SLOT(protocol, &circle_draw_protocol),
                         QX_SLOT(locals_dict, &circle_locals_dict));
