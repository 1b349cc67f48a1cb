/*
 * help(): the welcome text, the list of built-in modules, or an object's
 * type and members.
 */
#pragma once

#include "py/obj.h"

struct qx_obj_fun_builtin_var_t;
extern const qx_obj_fun_builtin_var_t qx_builtin_help_obj;
