// The sharpdisplay module: SharpMemoryFramebuffer, Sharp and JDI memory LCDs on SPI.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t sharpdisplay_module;
