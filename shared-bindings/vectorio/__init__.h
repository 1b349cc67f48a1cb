// vectorio: filled shapes that draw into display groups beside tile grids.
#pragma once

#include "py/obj.h"
#include "py/objdeps.h"
#include "py/argcheck.h"
#include "py/objtype.h"
#include "shared-module/vectorio/VectorShape.h"

struct qx_obj_module_t;
extern const qx_obj_module_t vectorio_module;

// The properties every shape has, reached through its draw protocol.
extern const qx_rom_property_t vectorio_vector_shape_x_obj;
extern const qx_rom_property_t vectorio_vector_shape_y_obj;
extern const qx_rom_property_t vectorio_vector_shape_location_obj;
extern const qx_rom_property_t vectorio_vector_shape_hidden_obj;
extern const qx_rom_property_t vectorio_vector_shape_pixel_shader_obj;
extern const qx_obj_fun_builtin_fixed_t vectorio_vector_shape_contains_obj;

// The locals-table entries of those properties, after a shape's own.
#define VECTORIO_VECTOR_SHAPE_LOCALS                                                        \
    {QX_ROM_QSTR(QX_QSTR_x), QX_ROM_PTR(&vectorio_vector_shape_x_obj)},                     \
        {QX_ROM_QSTR(QX_QSTR_y), QX_ROM_PTR(&vectorio_vector_shape_y_obj)},                 \
        {QX_ROM_QSTR(QX_QSTR_location), QX_ROM_PTR(&vectorio_vector_shape_location_obj)},   \
        {QX_ROM_QSTR(QX_QSTR_hidden), QX_ROM_PTR(&vectorio_vector_shape_hidden_obj)},       \
        {QX_ROM_QSTR(QX_QSTR_pixel_shader), QX_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)}, \
        {QX_ROM_QSTR(QX_QSTR_contains), QX_ROM_PTR(&vectorio_vector_shape_contains_obj)}

// A colour index as Python sees it: stored - 1 (16-bit), and None for an
// absent outline colour.
qx_obj_t vectorio_index_to_obj(uint16_t stored);
qx_obj_t vectorio_outline_index_to_obj(uint16_t stored);
// An outline colour: None (stored 0) or an int at least 0.
qx_int_t vectorio_outline_index_from_obj(qx_obj_t value);

// A shape type's draw protocol record, `prefix_draw_protocol`, whose self
// getter answers the hidden vector shape of the shape's native part.
#define VECTORIO_DRAW_PROTOCOL(prefix, ctype, type)                                                    \
    qx_obj_t prefix##_draw_protocol_self(qx_obj_t layer) {                                             \
        qx_obj_t n = qx_obj_cast_to_native_base(layer, &(type));                                       \
        return static_cast<ctype*>(QX_OBJ_TO_PTR(n))->draw_protocol_instance;                          \
    }                                                                                                  \
    constinit const vectorio_draw_protocol_t prefix##_draw_protocol = {                                \
        QX_QSTR_protocol_draw, prefix##_draw_protocol_self, &vectorio_vector_shape_draw_protocol_impl}

// The native part of a shape object (of a subclass too).
template <class T>
T* vectorio_native(qx_obj_t self_in, const qx_obj_type_t* type) {
    return static_cast<T*>(QX_OBJ_TO_PTR(qx_obj_cast_to_native_base(self_in, type)));
}

// Gives a new shape its vector shape and registers it for change notices.
template <class T>
void vectorio_attach(T* shape, vectorio_get_area_fun get_area, vectorio_get_pixel_fun get_pixel,
                     qx_obj_t pixel_shader, qx_int_t x, qx_int_t y) {
    shape->draw_protocol_instance =
        vectorio_vector_shape_make(&shape->on_dirty, {shape, get_area, get_pixel}, pixel_shader, x, y);
}

// A read/write colour-index property `field_obj` over native(self)->field,
// kept as index + 1; each file supplies native().
#define VECTORIO_INDEX_PROPERTY(field, to_obj, from_obj)                                         \
    qx_obj_t get_##field(qx_obj_t self_in) {                                                     \
        return to_obj(native(self_in)->field);                                                   \
    }                                                                                            \
    QX_DEFINE_CONST_FUN_OBJ_1(get_##field##_obj, get_##field);                                   \
    qx_obj_t set_##field(qx_obj_t self_in, qx_obj_t v) {                                         \
        auto* self = native(self_in);                                                            \
        self->field = vectorio_stored_index(from_obj(v));                                        \
        vectorio_notify(&self->on_dirty);                                                        \
        return qx_const_none;                                                                    \
    }                                                                                            \
    QX_DEFINE_CONST_FUN_OBJ_2(set_##field##_obj, set_##field);                                   \
    QX_DEFINE_CONST_PROPERTY(field##_obj, QX_ROM_PTR(&get_##field##_obj), QX_ROM_PTR(&set_##field##_obj))
#define VECTORIO_COLOR_INDEX_PROPERTY() VECTORIO_INDEX_PROPERTY(color_index, vectorio_index_to_obj, qx_obj_get_int)
#define VECTORIO_OUTLINE_INDEX_PROPERTY() \
    VECTORIO_INDEX_PROPERTY(outline_color_index, vectorio_outline_index_to_obj, vectorio_outline_index_from_obj)

// A size at least 1 (the named-argument error of a minimum), refusing too
// what a 16-bit field would wrap.
inline uint16_t vectorio_checked_size(qx_int_t v, qstr name) {
    return static_cast<uint16_t>(qx_arg_validate_int_max(qx_arg_validate_int_min(v, 1, name), UINT16_MAX, name));
}
