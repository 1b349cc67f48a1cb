/*
 * range: start, stop and step as machine ints. Lengths, indexes and steps are
 * computed in 64 bits: the length of range(-2**31, 2**31 - 1) needs all 32
 * bits of the word, and cur + step may pass the end of the machine int range
 * on the last step of an iteration.
 */
#pragma once

#include "py/obj.h"

struct qx_obj_range_t {
    qx_obj_base_t base;
    qx_int_t start;
    qx_int_t stop;
    qx_int_t step;
};

// Built in the caller's iterator buffer.
struct qx_obj_range_it_t {
    qx_obj_base_t base;
    qx_int_t cur;
    qx_int_t stop;
    qx_int_t step;
};

extern const qx_obj_type_t qx_type_range;
extern const qx_obj_type_t qx_type_range_it;

// Number of items (0 to 2**32 - 1).
long long qx_obj_range_len(const qx_obj_range_t* r);
