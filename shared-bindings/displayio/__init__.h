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
