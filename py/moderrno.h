/*
 * The errno module and the errno texts that OSError prints.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

extern const struct qx_obj_module_t qx_module_errno;

// The name of an errno value, or the empty string when unknown.
qstr qx_errno_to_str(qx_obj_t errno_val);
// The description (when it fits in buf) or name of an errno value; null when unknown.
const char* qx_common_errno_to_str(qx_obj_t errno_val, char* buf, size_t len);
