// msgpack: the ExtType record, the module object and the stream coder.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_msgpack;

struct mod_msgpack_extype_obj_t {
    qx_obj_base_t base;
    int32_t code;
    qx_obj_t data;
};
extern const qx_obj_type_t mod_msgpack_exttype_type;

// default (null when none) turns values the coder cannot write into ones it can.
void common_hal_msgpack_pack(qx_obj_t obj, qx_obj_t stream, qx_obj_t default_handler);
// ext_hook (null when none) makes extension values; arrays are lists when use_list.
qx_obj_t common_hal_msgpack_unpack(qx_obj_t stream, qx_obj_t ext_hook, bool use_list);
