/*
 * Helpers of the hardware bindings: the bounds of a buffer slice for a bus
 * transfer, and the `__exit__` that every hardware class shares.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

// Clamps [start, end) to length items (negatives count from the end); start
// and length come back as the slice's first item and item count.
void normalize_buffer_bounds(int32_t* start, int32_t end, size_t* length);
// The address and byte length of items [start, end) of obj's buffer.
void* buffer_slice(qx_obj_t obj, int32_t start, int32_t end, qx_uint_t flags, size_t* byte_len);

qx_obj_t default___exit__(size_t n_args, const qx_obj_t* args);
extern const struct qx_obj_fun_builtin_var_t default___exit___obj;
