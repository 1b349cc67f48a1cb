// brindlex_bus_device.i2c_device.I2CDevice: the type.
#pragma once

#include "shared-module/brindlex_bus_device/I2CDevice.h"

// Declares the type and the i2c_device module that lists it.
extern const qx_obj_type_t brindlex_bus_device_i2cdevice_type;
extern const struct qx_obj_module_t brindlex_bus_device_i2c_device_module;
