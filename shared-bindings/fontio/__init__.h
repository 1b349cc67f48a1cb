// fontio: the built-in font type and the Glyph record.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t fontio_module;

extern const qx_obj_type_t fontio_builtinfont_type;
extern const qx_obj_type_t fontio_glyph_type;

// A Glyph of the eight fields in order: bitmap, tile_index, width, height,
// dx, dy, shift_x, shift_y.
qx_obj_t fontio_glyph_new(const qx_obj_t* fields);
