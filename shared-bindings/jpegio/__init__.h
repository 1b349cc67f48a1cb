// jpegio: baseline JPEG files drawn into Bitmaps.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t jpegio_module;
extern const qx_obj_type_t jpegio_jpegdecoder_type;
