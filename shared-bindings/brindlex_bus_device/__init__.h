// The brindlex_bus_device package object, for the built-in module table.
#pragma once

extern const struct qx_obj_module_t brindlex_bus_device_module;
