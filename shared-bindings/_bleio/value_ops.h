// The operators of _bleio's value types (UUID, Address): equality only with
// an object of the same type, and a hash from the record.
#pragma once

#include "py/obj.h"
#include "py/runtime.h"

template <class T, bool (*equal)(const T*, const T*)>
qx_obj_t bleio_value_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op != QX_BINARY_OP_EQUAL) {
        return QX_OBJ_NULL;
    }
    if (qx_obj_get_type(rhs) != qx_obj_get_type(lhs)) {
        return qx_const_false;
    }
    return qx_obj_new_bool(equal(static_cast<const T*>(QX_OBJ_TO_PTR(lhs)), static_cast<const T*>(QX_OBJ_TO_PTR(rhs))));
}

template <class T, qx_int_t (*hash)(const T*)>
qx_obj_t bleio_value_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    if (op != QX_UNARY_OP_HASH) {
        return QX_OBJ_NULL;
    }
    return QX_OBJ_NEW_SMALL_INT(hash(static_cast<const T*>(QX_OBJ_TO_PTR(self_in))));
}
