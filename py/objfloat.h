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
// The float arithmetic the interpreter answers in line: two floats, or a
// float and a small int on either side (two small ints belong to the int
// type, which knows their overflow). + - *, true division by non-zero and
// the comparisons give what qx_obj_float_binary_op gives; null for the rest.
[[gnu::always_inline]] inline bool qx_float_operands(qx_const_obj_t lhs, qx_const_obj_t rhs, qx_float_t* a,
                                                      qx_float_t* b) {
    if (qx_obj_is_float(lhs)) {
        *a = qx_obj_float_get(lhs);
        if (qx_obj_is_float(rhs)) {
            *b = qx_obj_float_get(rhs);
            return true;
        }
        if (!qx_obj_is_small_int(rhs)) {
            return false;
        }
        *b = static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(rhs));
        return true;
    }
    if (!qx_obj_is_small_int(lhs) || !qx_obj_is_float(rhs)) {
        return false;
    }
    *a = static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(lhs));
    *b = qx_obj_float_get(rhs);
    return true;
}
[[gnu::always_inline]] inline qx_obj_t qx_float_pair_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qx_float_t a, b;
    if (!qx_float_operands(lhs, rhs, &a, &b)) {
        return QX_OBJ_NULL;
    }
    switch (op) {
        case QX_BINARY_OP_ADD:
        case QX_BINARY_OP_INPLACE_ADD:
            return qx_obj_new_float(a + b);
        case QX_BINARY_OP_SUBTRACT:
        case QX_BINARY_OP_INPLACE_SUBTRACT:
            return qx_obj_new_float(a - b);
        case QX_BINARY_OP_MULTIPLY:
        case QX_BINARY_OP_INPLACE_MULTIPLY:
            return qx_obj_new_float(a * b);
        case QX_BINARY_OP_TRUE_DIVIDE:
        case QX_BINARY_OP_INPLACE_TRUE_DIVIDE:
            return b == 0 ? QX_OBJ_NULL : qx_obj_new_float(a / b);
        case QX_BINARY_OP_NOT_EQUAL:
            return qx_obj_new_bool(a != b);
        default:
            return qx_compare_values(op, a, b);
    }
}

// low + high * 2^32 as a float.
qx_float_t uint64_to_float(uint32_t low, uint32_t high);
