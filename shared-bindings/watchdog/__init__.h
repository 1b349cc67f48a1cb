// The watchdog module: the mode enum and the timeout exception.
#pragma once

#include "py/obj.h"

extern const qx_obj_type_t watchdog_watchdogmode_type;
extern const struct qx_obj_module_t watchdog_module;
