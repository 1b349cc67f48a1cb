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
qx_obj_t qx_obj_tuple_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value);
// Tuple-like: the type iterates as a tuple (tuple, attribute tuples, named tuples).
bool qx_obj_is_tuple_like(qx_const_obj_t o);
// The object itself when tuple-like, else the native tuple of a Python subclass of tuple (null if none).
qx_obj_t tuple_subclass_helper(qx_obj_t o);

// Attribute tuples: constant tuples whose items are also attributes, named by
// len qstrs that the word after the items points at.
extern const qx_obj_type_t qx_type_attrtuple;
void qx_obj_attrtuple_print_helper(const qx_print_t* print, const uint32_t* fields, const qx_obj_tuple_t* o);
// The attr slot of a tuple type whose items are named by fields: loads only.
void qx_obj_attrtuple_load_attr(const uint32_t* fields, qx_obj_t self_in, qstr attr, qx_obj_t* dest);

// The print and attr slots of a constant tuple type (time.struct_time,
// fontio.Glyph) whose items are named by fields: "Name(field=value, ...)".
template <const uint32_t* fields>
void qx_obj_named_fields_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t) {
    qx_printf(print, "%q", static_cast<qstr>(qx_obj_get_type(o_in)->name));
    qx_obj_attrtuple_print_helper(print, fields, static_cast<const qx_obj_tuple_t*>(o_in));
}
template <const uint32_t* fields>
void qx_obj_named_fields_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    qx_obj_attrtuple_load_attr(fields, self_in, attr, dest);
}
// Such a type, whose instances are tuples of its type, with every other tuple slot.
#define QX_DEFINE_CONST_NAMED_FIELDS_TYPE(sym, name, make_new_fun, fields)                                         \
    QX_DEFINE_CONST_OBJ_TYPE(sym, name, QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE, QX_SLOT(make_new, make_new_fun),       \
                             QX_SLOT(print, qx_obj_named_fields_print<fields>),                                  \
                             QX_SLOT(unary_op, qx_obj_tuple_unary_op), QX_SLOT(binary_op, qx_obj_tuple_binary_op), \
                             QX_SLOT(attr, qx_obj_named_fields_attr<fields>), QX_SLOT(subscr, qx_obj_tuple_subscr), \
                             QX_SLOT_ITER_GETITER(qx_obj_tuple_getiter), QX_SLOT(parent, &qx_type_tuple))
