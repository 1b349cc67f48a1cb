/*
 * tuple: construction, printing, length, truth, hashing, comparison,
 * concatenation, repetition, subscription, count/index and iteration (in the
 * caller's lent buffer). Every operation reads a tuple-like operand (tuple,
 * attribute or named tuple) or a Python subclass's native tuple. The hash is
 * the sum of the items' hashes over a seed (the empty tuple's address), so
 * item order does not change it.
 */
#include "py/objtuple.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/objpolyiter.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"

// Implements the tuple operations and the allocation of tuples for the rest of the runtime.
// Building goes through qx_obj_new_tuple or its non-raising twin, which answer this constant for
// length 0 and otherwise size a block and hand it to fill. The type's slots read the items
// straight from that block. The operators, subscription and the two methods first pass their
// operand through tuple_subclass_helper, since they may be given an instance of a Python subclass;
// printing, the unary operators and iteration take the object as a native tuple.
constinit const qx_obj_tuple_t qx_const_empty_tuple_obj = {{&qx_type_tuple}, 0};

namespace {

// Saturates instead of wrapping: a count whose items and header do not fit in size_t gives
// SIZE_MAX, so a short block is never allocated for a long tuple.
size_t tuple_bytes(size_t n) {
    size_t items = m_array_bytes(sizeof(qx_obj_t), n);
    return items > SIZE_MAX - sizeof(qx_obj_tuple_t) ? SIZE_MAX : sizeof(qx_obj_tuple_t) + items;
}

qx_obj_t fill(void* block, size_t n, const qx_obj_t* items) {
    auto* t = static_cast<qx_obj_tuple_t*>(block);
    t->base.type = &qx_type_tuple;
    t->len = n;
    // Without items the slots keep what the allocator delivered, and the caller must fill them
    // before the tuple is seen by other code.
    if (items != nullptr) {
        memcpy(t->items, items, n * sizeof(qx_obj_t));
    }
    return t;
}

qx_obj_t tuple_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    auto* t = static_cast<const qx_obj_tuple_t*>(it->obj);
    // The iterator's own index is the only state. Once it reaches the length it stays there, so
    // further calls keep answering null, the end mark.
    return it->cur < t->len ? t->items[it->cur++] : QX_OBJ_NULL;
}

qx_obj_t repeat(const qx_obj_tuple_t* t, qx_obj_t times) {
    qx_int_t n;
    if (!qx_obj_get_int_maybe(times, &n)) {
        // Null tells the runtime that the operation is not supported for these operands, here
        // because the multiplier is not an integer.
        return QX_OBJ_NULL;
    }
    // Zero and negative counts give the empty tuple. This also makes the cast of n to size_t below
    // valid.
    if (n < 1) {
        return qx_const_empty_tuple;
    }
    // The block is made at its final size and filled in place: a pair repeated 3 times needs six
    // slots.
    auto* r = static_cast<qx_obj_tuple_t*>(
        qx_obj_new_tuple(qx_seq_multiply_len(t->len, static_cast<size_t>(n)), nullptr));
    qx_seq_multiply(t->items, sizeof(qx_obj_t), t->len, static_cast<size_t>(n), r->items);
    return r;
}

qx_obj_t tuple_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return qx_const_empty_tuple;
    }
    // A tuple cannot change, so an exact tuple is returned as it is and not copied. An instance of
    // a subclass does not match here and is iterated into a plain tuple.
    if (qx_obj_is_type(args[0], &qx_type_tuple)) {
        return args[0];
    }
    // Collected in a block the collector sees through this frame; doubled as it fills.
    size_t alloc = 4;
    size_t len = 0;
    auto* items = static_cast<qx_obj_t*>(m_malloc(alloc * sizeof(qx_obj_t)));
    // The iterator may live in this buffer on the stack, so it must not be used after the function
    // returns.
    qx_obj_iter_buf_t buf;
    qx_obj_t iter = qx_getiter(args[0], &buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        if (len == alloc) {
            items = static_cast<qx_obj_t*>(m_realloc(items, m_array_bytes(sizeof(qx_obj_t), alloc * 2)));
            alloc *= 2;
        }
        items[len++] = item;
    }
    // Copies the items into a block of the exact size, after which the working array can be freed.
    // If the iterable was empty this gives the constant empty tuple.
    qx_obj_t t = qx_obj_new_tuple(len, items);
    m_free(items);
    return t;
}

qx_obj_t tuple_count(qx_obj_t self_in, qx_obj_t value) {
    auto* t = static_cast<const qx_obj_tuple_t*>(tuple_subclass_helper(self_in));
    return qx_seq_count_obj(t->items, t->len, value);
}

qx_obj_t tuple_index(size_t n_args, const qx_obj_t* args) {
    auto* t = static_cast<const qx_obj_tuple_t*>(tuple_subclass_helper(args[0]));
    return qx_seq_index_obj(t->items, t->len, n_args, args);
}

QX_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);
// Takes from two to four arguments: the tuple, the value sought, and optional start and stop
// positions.
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(tuple_index_obj, 2, 4, tuple_index);

const qx_rom_map_elem_t tuple_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_count), QX_ROM_PTR(&tuple_count_obj)},
    {QX_ROM_QSTR(QX_QSTR_index), QX_ROM_PTR(&tuple_index_obj)},
};
QX_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_dict_table);

}  // namespace

// The getiter slot does double duty: qx_obj_is_tuple_like recognises tuples by that very function,
// so a type that shares it must also share the layout of qx_obj_tuple_t.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_tuple, QX_QSTR_tuple, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(make_new, tuple_make_new),
                         QX_SLOT(print, qx_obj_tuple_print), QX_SLOT(unary_op, qx_obj_tuple_unary_op),
                         QX_SLOT(binary_op, qx_obj_tuple_binary_op), QX_SLOT(subscr, qx_obj_tuple_subscr),
                         QX_SLOT_ITER_GETITER(qx_obj_tuple_getiter), QX_SLOT(locals_dict, &tuple_locals_dict));

bool qx_obj_is_tuple_like(qx_const_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    // Slot indexes count from 1, with 0 for an absent slot, hence the test before the lookup and
    // the subtraction of 1. A class made at run time has an iterator function of its own and so
    // does not count as tuple-like.
    return QX_OBJ_TYPE_HAS_SLOT(t, iter) && qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1].getiter == &qx_obj_tuple_getiter;
}

qx_obj_t tuple_subclass_helper(qx_obj_t o) {
    // The exact type is tested first because it is the cheapest answer. The last step looks into
    // an instance's native part and raises if that part has not been made yet.
    if (qx_obj_is_type(o, &qx_type_tuple)) {
        return o;
    }
    return qx_obj_is_tuple_like(o) ? o : qx_obj_cast_to_native_base(o, &qx_type_tuple);
}

qx_obj_t qx_obj_tuple_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    // The sentinel asks for a load. Any other value means a store or a delete, which tuples refuse
    // by answering null.
    if (value != QX_OBJ_SENTINEL) {
        return QX_OBJ_NULL;
    }
    // The class code calls this slot with the Python instance itself and not with its native part,
    // so the conversion has to happen here.
    auto* t = static_cast<const qx_obj_tuple_t*>(tuple_subclass_helper(self_in));
    if (qx_obj_is_slice(index)) {
        qx_bound_slice_t s;
        if (!qx_seq_get_fast_slice_indexes(t->len, index, &s)) {
            qx_raise_NotImplementedError(QX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // A stop at or before the start gives an empty result instead of a wrapped count. Bounds 1
        // and 3 give n = 2 and copy from the second item on.
        size_t n = s.stop > s.start ? static_cast<size_t>(s.stop - s.start) : 0;
        return qx_obj_new_tuple(n, t->items + s.start);
    }
    return t->items[qx_get_index(qx_obj_get_type(self_in), t->len, index, false)];
}

qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items) {
    // Answering the constant for length 0 keeps the rule that there is just one empty tuple.
    // Callers that fill the result themselves must therefore write nothing when n is 0.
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
    // Casts without a check, so the caller must already know that this is a native tuple. The
    // items pointer leads into the tuple itself and is not a copy.
    auto* t = static_cast<qx_obj_tuple_t*>(self_in);
    *len = t->len;
    *items = t->items;
}

void qx_obj_tuple_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind) {
    auto* t = static_cast<const qx_obj_tuple_t*>(o_in);
    bool json = kind == PRINT_JSON;
    // JSON text takes the item separator the dumper chose.
    const char* sep = json ? reinterpret_cast<const qx_print_ext_t*>(print)->item_separator : ", ";
    qx_print_str(print, json ? "[" : "(");
    for (size_t i = 0; i < t->len; ++i) {
        if (i > 0) {
            qx_print_str(print, sep);
        }
        qx_obj_print_helper(print, t->items[i], json ? PRINT_JSON : PRINT_REPR);
    }
    // A single item needs the trailing comma, as in (5,), to differ from a parenthesised value.
    // JSON arrays do not take it.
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
            qx_cstack_check();  // items hash through the runtime: nested tuples recurse here
            uintptr_t hash = reinterpret_cast<uintptr_t>(&qx_const_empty_tuple_obj);
            for (size_t i = 0; i < t->len; ++i) {
                // The sum is taken in an unsigned word, where overflow wraps in a defined way.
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
    auto* l = static_cast<const qx_obj_tuple_t*>(tuple_subclass_helper(lhs));
    // Repetition is handled before the right operand is converted, since that operand is a number
    // and not a tuple.
    if (op == QX_BINARY_OP_MULTIPLY || op == QX_BINARY_OP_INPLACE_MULTIPLY) {
        return repeat(l, rhs);
    }
    // A small integer is not a heap object, so it is ruled out before the helper inspects the
    // operand. A null here means the right side has no tuple in it, and the operation is declined.
    qx_obj_t native = qx_obj_is_obj(rhs) ? tuple_subclass_helper(rhs) : QX_OBJ_NULL;
    if (native == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    auto* r = static_cast<const qx_obj_tuple_t*>(native);
    switch (op) {
        case QX_BINARY_OP_LESS:
        case QX_BINARY_OP_MORE:
        case QX_BINARY_OP_EQUAL:
        case QX_BINARY_OP_LESS_EQUAL:
        case QX_BINARY_OP_MORE_EQUAL:
            return qx_obj_new_bool(qx_seq_cmp_objs(op, l->items, l->len, r->items, r->len));
        case QX_BINARY_OP_ADD:
        case QX_BINARY_OP_INPLACE_ADD: {
            // In-place addition also builds a new tuple. For (1, 2) + (3,) it has three slots: the
            // first copy fills 0 and 1, the second fills 2. Two empty operands get the constant
            // back and copy zero bytes.
            auto* t = static_cast<qx_obj_tuple_t*>(qx_obj_new_tuple(l->len + r->len, nullptr));
            memcpy(t->items, l->items, l->len * sizeof(qx_obj_t));
            memcpy(t->items + l->len, r->items, r->len * sizeof(qx_obj_t));
            return t;
        }
        default:
            return QX_OBJ_NULL;
    }
}
