// The brindlex_pixelbuf module: PixelBuf, the base class of LED strips.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t brindlex_pixelbuf_module;
