/*
 * complex: a heap object with two single-precision parts. Magnitudes and
 * quotients are computed with the larger part scaled to 1 first, so that
 * they overflow only when the true result does.
 */
#pragma once

#include "py/obj.h"

struct qx_obj_complex_t {
    qx_obj_base_t base;
    qx_float_t real;
    qx_float_t imag;
};

qx_obj_t qx_obj_new_complex(qx_float_t real, qx_float_t imag);
void qx_obj_complex_get(qx_obj_t self_in, qx_float_t* real, qx_float_t* imag);
// (lhs_real + lhs_imag j) op rhs for any rhs that converts to complex; null when it does not.
qx_obj_t qx_obj_complex_binary_op(qx_binary_op_t op, qx_obj_t rhs_in, qx_float_t lhs_real, qx_float_t lhs_imag);
