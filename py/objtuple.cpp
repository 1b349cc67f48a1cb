/*
 * tuple: creation, printing, length, truth, hashing, comparison,
 * concatenation, repetition and iteration (in the caller's lent buffer). The hash is the sum of the items' hashes over a seed (the
 * empty tuple's address), so item order does not change it.
 */
#include "py/objtuple.h"

#include <cstring>

#include "py/misc.h"
#include "py/objpolyiter.h"
#include "py/runtime.h"
#include "py/sequence.h"

QX_DEFINE_CONST_OBJ_TYPE(qx_type_tuple, QX_QSTR_tuple, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(print, qx_obj_tuple_print),
                         QX_SLOT(unary_op, qx_obj_tuple_unary_op), QX_SLOT(binary_op, qx_obj_tuple_binary_op),
                         QX_SLOT_ITER_GETITER(qx_obj_tuple_getiter));

constinit const qx_obj_tuple_t qx_const_empty_tuple_obj = {{&qx_type_tuple}, 0};

namespace {

size_t tuple_bytes(size_t n) {
    size_t items = m_array_bytes(sizeof(qx_obj_t), n);
    return items > SIZE_MAX - sizeof(qx_obj_tuple_t) ? SIZE_MAX : sizeof(qx_obj_tuple_t) + items;
}

qx_obj_t fill(void* block, size_t n, const qx_obj_t* items) {
    auto* t = static_cast<qx_obj_tuple_t*>(block);
    t->base.type = &qx_type_tuple;
    t->len = n;
    if (items != nullptr) {
        memcpy(t->items, items, n * sizeof(qx_obj_t));
    }
    return t;
}

qx_obj_t tuple_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    auto* t = static_cast<const qx_obj_tuple_t*>(it->obj);
    return it->cur < t->len ? t->items[it->cur++] : QX_OBJ_NULL;
}

qx_obj_t repeat(const qx_obj_tuple_t* t, qx_obj_t times) {
    qx_int_t n;
    if (!qx_obj_get_int_maybe(times, &n)) {
        return QX_OBJ_NULL;
    }
    if (n < 1) {
        return qx_const_empty_tuple;
    }
    auto* r = static_cast<qx_obj_tuple_t*>(
        qx_obj_new_tuple(qx_seq_multiply_len(t->len, static_cast<size_t>(n)), nullptr));
    qx_seq_multiply(t->items, sizeof(qx_obj_t), t->len, static_cast<size_t>(n), r->items);
    return r;
}

}  // namespace

qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items) {
    if (n == 0) {
        return qx_const_empty_tuple;
    }
    size_t bytes = tuple_bytes(n);
    if (bytes == SIZE_MAX) {
        m_malloc_fail(bytes);
    }
    return fill(m_malloc(bytes), n, items);
}

qx_obj_t qx_obj_new_tuple_maybe(size_t n, const qx_obj_t* items) {
    if (n == 0) {
        return qx_const_empty_tuple;
    }
    void* block = m_malloc_maybe(tuple_bytes(n));
    return block == nullptr ? QX_OBJ_NULL : fill(block, n, items);
}

void qx_obj_tuple_get(qx_obj_t self_in, size_t* len, qx_obj_t** items) {
    auto* t = static_cast<qx_obj_tuple_t*>(self_in);
    *len = t->len;
    *items = t->items;
}

void qx_obj_tuple_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind) {
    auto* t = static_cast<const qx_obj_tuple_t*>(o_in);
    bool json = kind == PRINT_JSON;
    qx_print_str(print, json ? "[" : "(");
    for (size_t i = 0; i < t->len; ++i) {
        if (i > 0) {
            qx_print_str(print, ", ");
        }
        qx_obj_print_helper(print, t->items[i], json ? PRINT_JSON : PRINT_REPR);
    }
    if (!json && t->len == 1) {
        qx_print_str(print, ",");
    }
    qx_print_str(print, json ? "]" : ")");
}

qx_obj_t qx_obj_tuple_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    auto* t = static_cast<const qx_obj_tuple_t*>(self_in);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(t->len != 0);
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(t->len));
        case QX_UNARY_OP_HASH: {
            uintptr_t hash = reinterpret_cast<uintptr_t>(&qx_const_empty_tuple_obj);
            for (size_t i = 0; i < t->len; ++i) {
                hash += static_cast<uintptr_t>(QX_OBJ_SMALL_INT_VALUE(qx_unary_op(QX_UNARY_OP_HASH, t->items[i])));
            }
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(hash));
        }
        default:
            return QX_OBJ_NULL;
    }
}

qx_obj_t qx_obj_tuple_getiter(qx_obj_t o_in, qx_obj_iter_buf_t* iter_buf) {
    return qx_obj_polymorph_iter_init(iter_buf, tuple_it_iternext, o_in, 0);
}

qx_obj_t qx_obj_tuple_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    auto* l = static_cast<const qx_obj_tuple_t*>(lhs);
    if (op == QX_BINARY_OP_MULTIPLY || op == QX_BINARY_OP_INPLACE_MULTIPLY) {
        return repeat(l, rhs);
    }
    if (!qx_obj_is_type(rhs, &qx_type_tuple)) {
        return QX_OBJ_NULL;
    }
    auto* r = static_cast<const qx_obj_tuple_t*>(rhs);
    switch (op) {
        case QX_BINARY_OP_LESS:
        case QX_BINARY_OP_MORE:
        case QX_BINARY_OP_EQUAL:
        case QX_BINARY_OP_LESS_EQUAL:
        case QX_BINARY_OP_MORE_EQUAL:
            return qx_obj_new_bool(qx_seq_cmp_objs(op, l->items, l->len, r->items, r->len));
        case QX_BINARY_OP_ADD:
        case QX_BINARY_OP_INPLACE_ADD: {
            auto* t = static_cast<qx_obj_tuple_t*>(qx_obj_new_tuple(l->len + r->len, nullptr));
            memcpy(t->items, l->items, l->len * sizeof(qx_obj_t));
            memcpy(t->items + l->len, r->items, r->len * sizeof(qx_obj_t));
            return t;
        }
        default:
            return QX_OBJ_NULL;
    }
}
