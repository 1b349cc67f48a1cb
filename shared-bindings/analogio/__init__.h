// The analogio module: AnalogIn and AnalogOut.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t analogio_module;
