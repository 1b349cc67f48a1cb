// The fourwire module: FourWire, the SPI display bus.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t fourwire_module;
