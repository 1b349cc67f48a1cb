/*
 * slice objects and their normalisation against a length.
 *
 * Normalisation works in 64 bits, so a range whose length needs all 32 bits
 * of the machine word (range(-2**31, 2**31 - 1)) is sliced without wrapping;
 * the machine-int form is that result for lengths that fit a machine int.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/sequence.h"

struct qx_obj_slice_t {
    qx_obj_base_t base;
    qx_obj_t start;
    qx_obj_t stop;
    qx_obj_t step;
};

struct qx_bound_slice_ll_t {
    long long start;
    long long stop;
    long long step;
};

extern const qx_obj_type_t qx_type_slice;

qx_obj_t qx_obj_new_slice(qx_obj_t start, qx_obj_t stop, qx_obj_t step);
void qx_obj_slice_get(qx_obj_t self_in, qx_obj_t* start, qx_obj_t* stop, qx_obj_t* step);
void qx_obj_slice_indices(qx_obj_t self_in, size_t length, qx_bound_slice_t* result);
// A bound or step held within +-2**32: no length reaches that, so any value
// beyond it (a big int of any size) selects the same items. The machine-int
// form is held within +-(2**31 - 1), for sequences shorter than that.
long long qx_obj_slice_int(qx_obj_t v);
qx_int_t qx_obj_slice_machine_int(qx_obj_t v);
void qx_obj_slice_indices_ll(qx_obj_t self_in, long long length, qx_bound_slice_ll_t* result);
inline bool qx_obj_is_slice(qx_const_obj_t o) {
    return qx_obj_is_type(o, &qx_type_slice);
}
