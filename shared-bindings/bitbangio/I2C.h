// bitbangio.I2C: the type over the software controller of shared-module.
#pragma once

#include "shared-module/bitbangio/I2C.h"

extern const qx_obj_type_t bitbangio_i2c_type;
