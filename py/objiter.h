/*
 * The built-in iterator types (enumerate, zip, map, filter, reversed) and
 * the iterator that drives an object offering only `__getitem__`.
 */
#pragma once

#include "py/obj.h"

extern const qx_obj_type_t qx_type_enumerate;
extern const qx_obj_type_t qx_type_zip;
extern const qx_obj_type_t qx_type_map;
extern const qx_obj_type_t qx_type_filter;
extern const qx_obj_type_t qx_type_reversed;
extern const qx_obj_type_t qx_type_getitem_iter;

// args: the `__getitem__` method and its self (a method pair); built in iter_buf.
qx_obj_t qx_obj_new_getitem_iter(const qx_obj_t* args, qx_obj_iter_buf_t* iter_buf);
