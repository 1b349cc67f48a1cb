// displayio: the picture model's Python types and the module object.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t displayio_module;

extern const qx_obj_type_t displayio_colorspace_type;
extern const qx_obj_type_t displayio_bitmap_type;
extern const qx_obj_type_t displayio_palette_type;
extern const qx_obj_type_t displayio_colorconverter_type;
extern const qx_obj_type_t displayio_tilegrid_type;
extern const qx_obj_type_t displayio_group_type;
extern const qx_obj_type_t displayio_ondiskbitmap_type;

// A grid cell named by a subscript: an int counts row-major over width,
// anything else unpacks to (x, y). Slices and cells outside the grid are refused.
struct displayio_cell_t {
    uint16_t x;
    uint16_t y;
};
displayio_cell_t displayio_cell_of(qx_obj_t index, uint16_t width, uint16_t height);

// A read/write bool property `prefix_obj` over read(native(self)) and
// write(native(self), truth of the value); each file supplies native().
#define DISPLAYIO_BOOL_PROPERTY(prefix, read, write)                                      \
    qx_obj_t prefix##_get(qx_obj_t self_in) {                                             \
        return qx_obj_new_bool(read(native(self_in)));                                    \
    }                                                                                     \
    QX_DEFINE_CONST_FUN_OBJ_1(prefix##_get_obj, prefix##_get);                            \
    qx_obj_t prefix##_set(qx_obj_t self_in, qx_obj_t value) {                             \
        write(native(self_in), qx_obj_is_true(value));                                    \
        return qx_const_none;                                                             \
    }                                                                                     \
    QX_DEFINE_CONST_FUN_OBJ_2(prefix##_set_obj, prefix##_set);                            \
    QX_DEFINE_CONST_PROPERTY(prefix##_obj, QX_ROM_PTR(&prefix##_get_obj), QX_ROM_PTR(&prefix##_set_obj))

// A read-only property `prefix_obj` answering wrap(read(live(self))); each
// file supplies live(), which refuses a deinitialised object.
#define DISPLAYIO_READ_ONLY_PROPERTY(prefix, wrap, read)                                   \
    qx_obj_t prefix##_get(qx_obj_t self_in) {                                             \
        return wrap(read(live(self_in)));                                                 \
    }                                                                                     \
    QX_DEFINE_CONST_FUN_OBJ_1(prefix##_get_obj, prefix##_get);                            \
    QX_DEFINE_CONST_PROPERTY(prefix##_obj, QX_ROM_PTR(&prefix##_get_obj), QX_ROM_NONE)
