// re: the module's globals (the built-in module registry wraps them) and its two types.
#pragma once

#include "py/obj.h"
#include "py/objdict.h"

extern const qx_obj_dict_t qx_module_re_globals;
extern const qx_obj_type_t qx_type_re;
extern const qx_obj_type_t qx_type_match;
