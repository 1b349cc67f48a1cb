// json: the module's globals (the built-in module registry wraps them).
#pragma once

#include "py/objdict.h"

extern const qx_obj_dict_t qx_module_json_globals;
