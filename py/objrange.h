/*
 * range: start, stop and step as machine ints. Lengths, indexes and steps are
 * computed in 64 bits: the length of range(-2**31, 2**31 - 1) needs all 32
 * bits of the word, and cur + step may pass the end of the machine int range
 * on the last step of an iteration.
 */
#pragma once

#include "py/obj.h"
#include "py/objint.h"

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

// The iterator's next value, or null at the end; in line, for the loop.
inline qx_obj_t qx_obj_range_it_next(qx_obj_range_it_t* o) {
    if (o->step > 0 ? o->cur >= o->stop : o->cur <= o->stop) {
        return QX_OBJ_NULL;
    }
    qx_int_t value = o->cur;
    long long next = static_cast<long long>(value) + o->step;
    o->cur = static_cast<qx_int_t>(o->step > 0 ? (next < o->stop ? next : o->stop) : (next > o->stop ? next : o->stop));
    return QX_SMALL_INT_FITS(value) ? QX_OBJ_NEW_SMALL_INT(value) : qx_obj_new_int(value);
}

// Number of items (0 to 2**32 - 1).
long long qx_obj_range_len(const qx_obj_range_t* r);
