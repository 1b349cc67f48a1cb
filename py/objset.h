/*
 * set and frozenset over the open-addressing qx_set_t. Results of the set
 * algebra keep the left operand's type, except intersections, which are
 * always plain sets.
 */
#pragma once

#include <cstddef>

#include "py/map.h"
#include "py/obj.h"

struct qx_obj_set_t {
    qx_obj_base_t base;
    qx_set_t set;
};

extern const qx_obj_type_t qx_type_set;
extern const qx_obj_type_t qx_type_frozenset;

qx_obj_t qx_obj_new_set(size_t n_args, const qx_obj_t* items);
void qx_obj_set_store(qx_obj_t self_in, qx_obj_t item);
