// time: the port's clocks that the module reads, and the module object.
#pragma once

#include <cstdint>

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_time;
// The calendar tuple that localtime() returns.
extern const qx_obj_type_t qx_type_struct_time;

uint64_t common_hal_time_monotonic_ms();
uint64_t common_hal_time_monotonic_ns();
// Interruptible: returns early when an exception becomes pending.
void common_hal_time_delay_ms(uint32_t ms);
