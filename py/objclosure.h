/*
 * Closures: a bytecode function and the cells it closed over. The cells fill
 * the function's first positional slots, ahead of the call's own arguments.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct qx_obj_closure_t {
    qx_obj_base_t base;
    qx_obj_t fun;
    size_t n_closed;
    qx_obj_t closed[];
};

extern const qx_obj_type_t qx_type_closure;

qx_obj_t qx_obj_new_closure(qx_obj_t fun, size_t n_closed, const qx_obj_t* closed);
void qx_obj_closure_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest);
