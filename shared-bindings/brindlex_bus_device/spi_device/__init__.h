// The brindlex_bus_device.spi_device module object.
#pragma once

extern const struct qx_obj_module_t brindlex_bus_device_spi_device_module;
