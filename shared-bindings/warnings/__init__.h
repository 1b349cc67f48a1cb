// warnings: the module object and the warning itself, for code that warns.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_warnings;

// Prints, ignores or raises the warning by the current filter.
void common_hal_warnings_warn(const char* message, const qx_obj_type_t* category);
