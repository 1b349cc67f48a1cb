/*
 * The builtins module: a constant globals table of the built-in functions,
 * types, exceptions and constants, searched last by name look-up.
 */
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t qx_module_builtins;
