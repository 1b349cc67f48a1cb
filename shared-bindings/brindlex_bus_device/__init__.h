// The brindlex_bus_device module: helpers for drivers written in Python.
#pragma once

extern const struct qx_obj_module_t brindlex_bus_device_module;
