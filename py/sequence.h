/*
 * Helpers shared by the sequence types (list, tuple, str, bytes, array, range):
 * slice normalisation, lexicographic comparison, search, count and
 * repetition.
 *
 * The object-item helpers call user code (equality and ordering may be
 * Python methods), and that code may change a mutable sequence being walked.
 * A view therefore names the owner of the items with an accessor, and the
 * helpers re-read the length and the item array after every comparison: a
 * pointer held across a call into user code could point at a freed or
 * shorter array. Immutable items (tuples) use the plain pointer forms.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

// A slice normalised against a length; stop is exclusive.
struct qx_bound_slice_t {
    qx_int_t start;
    qx_int_t stop;
    qx_int_t step;
};

typedef void (*qx_seq_get_items_t)(qx_obj_t owner, size_t* len, qx_obj_t** items);

// The items of a sequence as they are now; refreshed through get (null: they never change).
struct qx_seq_view_t {
    qx_obj_t owner;
    qx_seq_get_items_t get;
    size_t len;
    qx_obj_t* items;
};
qx_seq_view_t qx_seq_view(qx_obj_t owner, qx_seq_get_items_t get);
qx_seq_view_t qx_seq_view_fixed(const qx_obj_t* items, size_t len);

bool qx_seq_get_fast_slice_indexes(size_t len, qx_obj_t slice, qx_bound_slice_t* indexes);
qx_obj_t qx_seq_extract_slice(const qx_obj_t* seq, const qx_bound_slice_t* indexes);

bool qx_seq_cmp_bytes(qx_binary_op_t op, const uint8_t* data1, size_t len1, const uint8_t* data2, size_t len2);
bool qx_seq_cmp_objs(qx_binary_op_t op, const qx_obj_t* items1, size_t len1, const qx_obj_t* items2, size_t len2);
bool qx_seq_cmp_views(qx_binary_op_t op, qx_seq_view_t a, qx_seq_view_t b);

// index(x[, start[, end]]) and count(x).
qx_obj_t qx_seq_index_obj(const qx_obj_t* items, size_t len, size_t n_args, const qx_obj_t* args);
qx_obj_t qx_seq_index_view(qx_seq_view_t seq, size_t n_args, const qx_obj_t* args);
qx_obj_t qx_seq_count_obj(const qx_obj_t* items, size_t len, qx_obj_t value);
qx_obj_t qx_seq_count_view(qx_seq_view_t seq, qx_obj_t value);

// a × b for sizes computed from user values; OverflowError when it leaves the machine word.
size_t qx_seq_multiply_len(size_t a, size_t b);
// Writes len items of item_sz bytes, times over, to dest.
void qx_seq_multiply(const void* items, size_t item_sz, size_t len, size_t times, void* dest);

// An int from a 64-bit intermediate: a small int when it fits, else a big int.
qx_obj_t qx_obj_new_int_fit(long long v);
