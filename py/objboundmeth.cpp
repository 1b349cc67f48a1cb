/*
 * Bound methods (see objboundmeth.h). The argument array with self in front
 * lives on the Python stack; a raise releases it with the handler.
 * Two bound methods are equal when meth and self are the same words, and
 * hash as meth XOR self, so equal ones hash alike.
 */
#include "py/objboundmeth.h"

#include <cstring>

#include "py/pystack.h"
#include "py/runtime_call.h"
#include "py/vm.h"

qx_obj_t qx_call_method_self_n_kw(qx_obj_t meth, qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    size_t n_words = n_args + 2 * n_kw;
    auto* all = static_cast<qx_obj_t*>(qx_pystack_alloc((n_words + 1) * sizeof(qx_obj_t)));
    all[0] = self;
    if (n_words != 0) {  // args may be null when there are none
        memcpy(all + 1, args, n_words * sizeof(qx_obj_t));
    }
    qx_obj_t result = qx_call_function_n_kw_inline(meth, n_args + 1, n_kw, all);
    qx_pystack_free(all);
    return result;
}

static const qx_obj_bound_meth_t* as_bound(qx_obj_t o) {
    return static_cast<const qx_obj_bound_meth_t*>(o);
}

static qx_obj_t bound_meth_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    return qx_call_method_self_n_kw(as_bound(self_in)->meth, as_bound(self_in)->self, n_args, n_kw, args);
}

static qx_obj_t bound_meth_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    if (op != QX_UNARY_OP_HASH) {
        return QX_OBJ_NULL;
    }
    uintptr_t h = qx_obj_word(as_bound(self_in)->meth) ^ qx_obj_word(as_bound(self_in)->self);
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(h));
}

static qx_obj_t bound_meth_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op != QX_BINARY_OP_EQUAL) {
        return QX_OBJ_NULL;
    }
    if (!qx_obj_is_type(rhs, &qx_type_bound_meth)) {
        return qx_const_false;
    }
    return qx_obj_new_bool(as_bound(lhs)->meth == as_bound(rhs)->meth && as_bound(lhs)->self == as_bound(rhs)->self);
}

static void bound_meth_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;
    }
    qx_load_method_maybe(as_bound(self_in)->meth, attr, dest);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_bound_meth, QX_QSTR_bound_method, 0, QX_SLOT(call, bound_meth_call),
                         QX_SLOT(unary_op, bound_meth_unary_op), QX_SLOT(binary_op, bound_meth_binary_op),
                         QX_SLOT(attr, bound_meth_attr));

qx_obj_t qx_obj_new_bound_meth(qx_obj_t meth, qx_obj_t self) {
    auto* o = qx_obj_malloc<qx_obj_bound_meth_t>(&qx_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return o;
}
