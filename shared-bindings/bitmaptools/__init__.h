// bitmaptools: drawing into and converting Bitmaps.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t bitmaptools_module;
