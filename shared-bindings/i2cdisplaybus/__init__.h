// The i2cdisplaybus module: I2CDisplayBus, the I2C display bus.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t i2cdisplaybus_module;
