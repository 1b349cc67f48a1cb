/*
 * Bound methods: a callable and the self it is called with. Made only when a
 * method is fetched as a value; a direct call goes through the method pair
 * and makes none.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct qx_obj_bound_meth_t {
    qx_obj_base_t base;
    qx_obj_t meth;
    qx_obj_t self;
};

extern const qx_obj_type_t qx_type_bound_meth;

qx_obj_t qx_obj_new_bound_meth(qx_obj_t meth, qx_obj_t self);
// Calls meth with self in front of the arguments (n_args values, n_kw pairs).
qx_obj_t qx_call_method_self_n_kw(qx_obj_t meth, qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args);
