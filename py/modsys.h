/*
 * The sys module. Its globals are constant; the attributes that live in the
 * interpreter's state (path, argv, modules) are answered by qx_module_sys_attr,
 * which the module type's attribute slot calls for sys after a globals miss.
 */
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t qx_module_sys;

// Loads path, argv and modules; stores only path. Anything else is left unanswered.
void qx_module_sys_attr(qx_obj_t self, qstr attr, qx_obj_t* dest);
