/*
 * Helpers of the hardware bindings: the bounds of a buffer slice for a bus
 * transfer, and the `__exit__` that every hardware class shares.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/print.h"

// Clamps [start, end) to length items (negatives count from the end); start
// and length come back as the slice's first item and item count.
void normalize_buffer_bounds(int32_t* start, int32_t end, size_t* length);
// The address and byte length of items [start, end) of obj's buffer.
void* buffer_slice(qx_obj_t obj, int32_t start, int32_t end, qx_uint_t flags, size_t* byte_len);

qx_obj_t default___exit__(size_t n_args, const qx_obj_t* args);

// The member objects of a class whose members hold only their type: each
// with its name, the first one the default.
struct tn_named_member {
    const void* obj;
    uint16_t name;
};
// Prints "module.Class.member" for `self` (the first member's name when it is none of them).
void print_named_member(const qx_print_t* print, qstr module, qx_obj_t self, const tn_named_member* members,
                        size_t count);
extern const struct qx_obj_fun_builtin_var_t default___exit___obj;
