// vectorio.Polygon: its points, fill colour, and the shared shape properties.
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/__init__.h"
#include "shared-module/vectorio/Polygon.h"

namespace {

// Exposes a polygon defined by a list of points to scripts, on top of the shape code shared by
// vectorio. The constructor and the points setter put their argument through the same list check
// before the shared-module functions receive it. Unlike the circle's setters, the one here writes
// no field itself but leaves the whole update to the shared module. Macros add the colour
// property, the common attributes and the draw protocol.
vectorio_polygon_t* native(qx_obj_t self_in) {
    return vectorio_native<vectorio_polygon_t>(self_in, &vectorio_polygon_type);
}

// Only a list is accepted, so a tuple of points raises even if its contents would do.
qx_obj_t checked_points(qx_obj_t points) {
    return qx_arg_validate_type(points, &qx_type_list, QX_QSTR_points);
}

qx_obj_t polygon_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // Indexes the parsed arguments, so the order must stay that of the rows in allowed.
    enum { ARG_pixel_shader, ARG_points, ARG_x, ARG_y, ARG_color_index };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_pixel_shader, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_points, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_color_index, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // Checked before the allocation below, so a wrong type creates no polygon.
    qx_obj_t points = checked_points(args[ARG_points].u_obj);
    auto* self = qx_obj_malloc<vectorio_polygon_t>(type);
    common_hal_vectorio_polygon_construct(self, points, args[ARG_color_index].u_int);
    // Gives the shared shape code the polygon's area and pixel functions, which it calls without
    // knowing the shape's type.
    vectorio_attach(self, common_hal_vectorio_polygon_get_area, common_hal_vectorio_polygon_get_pixel,
                    args[ARG_pixel_shader].u_obj, args[ARG_x].u_int, args[ARG_y].u_int);
    return self;
}

qx_obj_t get_points(qx_obj_t self_in) {
    return common_hal_vectorio_polygon_get_points(native(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(get_points_obj, get_points);

qx_obj_t set_points(qx_obj_t self_in, qx_obj_t v) {
    // The check runs while the arguments are evaluated, so a wrong type raises before the setter
    // is entered and the old points remain.
    common_hal_vectorio_polygon_set_points(native(self_in), checked_points(v));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(set_points_obj, set_points);
QX_DEFINE_CONST_PROPERTY(points_obj, QX_ROM_PTR(&get_points_obj), QX_ROM_PTR(&set_points_obj));

// Supplies color_index_obj for the table below.
VECTORIO_COLOR_INDEX_PROPERTY();

const qx_rom_map_elem_t polygon_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_points), QX_ROM_PTR(&points_obj)},
    {QX_ROM_QSTR(QX_QSTR_color_index), QX_ROM_PTR(&color_index_obj)},
    VECTORIO_VECTOR_SHAPE_LOCALS,
};
QX_DEFINE_CONST_DICT(polygon_locals_dict, polygon_locals_table);

// Defines polygon_draw_protocol, used in the type's protocol slot.
VECTORIO_DRAW_PROTOCOL(polygon, vectorio_polygon_t, vectorio_polygon_type);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(vectorio_polygon_type, QX_QSTR_Polygon, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, polygon_make_new), QX_SLOT(protocol, &polygon_draw_protocol),
                         QX_SLOT(locals_dict, &polygon_locals_dict));
