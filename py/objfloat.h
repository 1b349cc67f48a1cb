/*
 * float: a single-precision value inside the object word (30 of its 32 bits
 * kept, see py/obj.h). All arithmetic is done in single precision; floor
 * division and modulo follow Python's signs (the remainder takes the
 * divisor's sign).
 */
#pragma once

#include <cstdint>

#include "py/obj.h"

// lhs_val op rhs for any rhs that converts to float; null when it does not.
qx_obj_t qx_obj_float_binary_op(qx_binary_op_t op, qx_float_t lhs_val, qx_obj_t rhs_in);
// Python's floor division and modulo in one: *x becomes the quotient, *y the remainder.
void qx_obj_float_divmod(qx_float_t* x, qx_float_t* y);
// The hash shared with ints: an integral float hashes as the int of its value.
qx_obj_t qx_obj_float_hash(qx_float_t f);
// low + high * 2^32 as a float.
qx_float_t uint64_to_float(uint32_t low, uint32_t high);
