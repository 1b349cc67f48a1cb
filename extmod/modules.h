/*
 * The built-in library modules' objects, for the module registry. Each is a
 * constant module over its own constant globals table.
 */
#pragma once

struct qx_obj_module_t;

extern const qx_obj_module_t qx_module_binascii;
extern const qx_obj_module_t qx_module_hashlib;
extern const qx_obj_module_t qx_module_json;
extern const qx_obj_module_t qx_module_math;
extern const qx_obj_module_t qx_module_rainbowio;
extern const qx_obj_module_t qx_module_random;
extern const qx_obj_module_t qx_module_re;
extern const qx_obj_module_t qx_module_select;
extern const qx_obj_module_t qx_module_struct;
extern const qx_obj_module_t qx_module_zlib;
