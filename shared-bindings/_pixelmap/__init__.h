// The _pixelmap module: PixelMap, a grouped view of a PixelBuf.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t pixelmap_module;
