// The bitbangio module: buses driven in software on any pins.
#pragma once

extern const struct qx_obj_module_t bitbangio_module;
