// The pwmio module: PWMOut.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t pwmio_module;
