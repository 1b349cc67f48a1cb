// codeop: the module object.
#pragma once

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_codeop;
