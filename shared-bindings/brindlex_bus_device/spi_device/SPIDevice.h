// brindlex_bus_device.spi_device.SPIDevice's Python face.
#pragma once

#include "py/obj.h"
#include "shared-module/brindlex_bus_device/SPIDevice.h"

// Lets the spi_device module's table refer to the type.
extern const qx_obj_type_t brindlex_bus_device_spidevice_type;
