// The _bleio module: Bluetooth LE for programs.
#pragma once

struct qx_obj_module_t;
extern const qx_obj_module_t bleio_module;
