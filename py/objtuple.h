/*
 * tuple: length and items inline in one heap block. Length 0 is always the
 * one constant empty tuple, so "is the empty tuple" is a word comparison.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"
#include "py/print.h"

struct qx_obj_tuple_t {
    qx_obj_base_t base;
    size_t len;
    qx_obj_t items[];
};

extern const qx_obj_tuple_t qx_const_empty_tuple_obj;
#define qx_const_empty_tuple (QX_OBJ_FROM_PTR(&qx_const_empty_tuple_obj))

// Items are copied when given, else left as null words for the caller to fill.
qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items);
// The same without raising: null when the heap cannot give the block.
qx_obj_t qx_obj_new_tuple_maybe(size_t n, const qx_obj_t* items);
void qx_obj_tuple_get(qx_obj_t self_in, size_t* len, qx_obj_t** items);

void qx_obj_tuple_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind);
qx_obj_t qx_obj_tuple_unary_op(qx_unary_op_t op, qx_obj_t self_in);
qx_obj_t qx_obj_tuple_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);
qx_obj_t qx_obj_tuple_getiter(qx_obj_t o_in, qx_obj_iter_buf_t* iter_buf);
