// The busdisplay module: BusDisplay, a display with its own frame memory on a display bus.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t busdisplay_module;
