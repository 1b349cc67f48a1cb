/*
 * collections.deque over a ring buffer (see objdeque.h for the invariants).
 *
 * The ring is allocated once at construction: maxlen + 1 words, checked so
 * that a maxlen whose ring does not fit the address space fails with
 * MemoryError instead of wrapping to a small block. Iteration keeps its own
 * cursor and stops at the current i_put, so items appended meanwhile are seen.
 */
#include "py/objdeque.h"

#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objpolyiter.h"
#include "py/objtuple.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Goes through the cast to the native base, so the methods also work on an instance of a class
// derived from deque.
qx_obj_deque_t* native_deque(qx_obj_t self_in) {
    return static_cast<qx_obj_deque_t*>(QX_OBJ_TO_PTR(qx_obj_cast_to_native_base(self_in, &qx_type_deque)));
}

// Adding alloc before subtracting keeps the unsigned difference from wrapping below zero. With
// alloc 4, i_get 3 and i_put 1 the length is (1 + 4 - 3) % 4 = 2.
size_t deque_len(const qx_obj_deque_t* d) {
    return (d->i_put + d->alloc - d->i_get) % d->alloc;
}

// With a maxlen of 0 alloc is 1, and slot 0 is its own successor and predecessor.
size_t next_slot(const qx_obj_deque_t* d, size_t i) {
    return i + 1 == d->alloc ? 0 : i + 1;
}

size_t prev_slot(const qx_obj_deque_t* d, size_t i) {
    return i == 0 ? d->alloc - 1 : i - 1;
}

[[noreturn]] void raise_full() {
    qx_raise_IndexError(QX_ERROR_TEXT("full"));
}

// Shared guard of both pops: it must run before they move an index, since a step from the empty
// state would make the ring look full.
qx_obj_deque_t* check_not_empty(qx_obj_t self_in) {
    qx_obj_deque_t* d = native_deque(self_in);
    if (d->i_get == d->i_put) {
        qx_raise_IndexError(QX_ERROR_TEXT("empty"));
    }
    return d;
}

// The iterable and maxlen are both required; the flags word is optional.
qx_obj_t deque_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 2, 3, false);
    qx_int_t maxlen = qx_obj_get_int(args[1]);
    if (maxlen < 0) {
        qx_raise_msg(&qx_type_ValueError, nullptr);
    }
    qx_obj_deque_t* d = qx_obj_malloc<qx_obj_deque_t>(type);
    // The cast comes before the addition, so the largest maxlen cannot overflow the signed type.
    d->alloc = static_cast<size_t>(maxlen) + 1;
    d->i_get = d->i_put = 0;
    d->items = m_new<qx_obj_t>(d->alloc);
    d->flags = n_args > 2 ? static_cast<uint32_t>(qx_obj_get_int(args[2])) : 0;
    // Filling comes last because append reads the indices, items and flags. Initial items beyond
    // maxlen are therefore treated as in any append: the leftmost are dropped, or IndexError is
    // raised when the flag is set.
    qx_obj_deque_extend(QX_OBJ_FROM_PTR(d), args[0]);
    return QX_OBJ_FROM_PTR(d);
}

qx_obj_t deque_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    const qx_obj_deque_t* d = native_deque(self_in);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(d->i_get != d->i_put);
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(deque_len(d)));
        default:
            return QX_OBJ_NULL;
    }
}

qx_obj_t deque_pop(qx_obj_t self_in) {
    qx_obj_deque_t* d = check_not_empty(self_in);
    // i_put is one past the rightmost item, so it steps back before the read, whereas popleft
    // reads at i_get first and steps afterwards.
    d->i_put = prev_slot(d, d->i_put);
    qx_obj_t item = d->items[d->i_put];
    d->items[d->i_put] = QX_OBJ_NULL;
    return item;
}

qx_obj_t deque_popleft(qx_obj_t self_in) {
    qx_obj_deque_t* d = check_not_empty(self_in);
    qx_obj_t item = d->items[d->i_get];
    d->items[d->i_get] = QX_OBJ_NULL;
    d->i_get = next_slot(d, d->i_get);
    return item;
}

// A null value asks for deletion, which is answered with null as not supported; the sentinel asks
// for a load; anything else is stored.
qx_obj_t deque_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    if (value == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    qx_obj_deque_t* d = native_deque(self_in);
    size_t i = qx_get_index(d->base.type, deque_len(d), index, false);
    // The index counts from the leftmost item, not from slot 0. With alloc 4 and i_get 3, item 2
    // is in slot (3 + 2) % 4 = 1.
    qx_obj_t* slot = &d->items[(d->i_get + i) % d->alloc];
    if (value == QX_OBJ_SENTINEL) {
        return *slot;
    }
    *slot = value;
    return qx_const_none;
}

qx_obj_t deque_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(QX_OBJ_TO_PTR(self_in));
    // No cast to the native base is needed here, as qx_obj_new_deque_it stored the native object.
    const qx_obj_deque_t* d = static_cast<const qx_obj_deque_t*>(QX_OBJ_TO_PTR(it->obj));
    if (it->cur == d->i_put) {
        return QX_OBJ_NULL;
    }
    qx_obj_t item = d->items[it->cur];
    it->cur = next_slot(d, it->cur);
    return item;
}

qx_obj_t qx_obj_new_deque_it(qx_obj_t self_in, qx_obj_iter_buf_t* iter_buf) {
    qx_obj_deque_t* d = native_deque(self_in);
    // own_iterator compares this stored object with the native deque, so it must not be self_in,
    // which may be a derived instance.
    return qx_obj_polymorph_iter_init(iter_buf, deque_it_iternext, QX_OBJ_FROM_PTR(d), d->i_get);
}

QX_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, qx_obj_deque_append);
QX_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, qx_obj_deque_appendleft);
QX_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, qx_obj_deque_extend);
QX_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);
QX_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

const qx_rom_map_elem_t deque_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_append), QX_ROM_PTR(&deque_append_obj)},
    {QX_ROM_QSTR(QX_QSTR_appendleft), QX_ROM_PTR(&deque_appendleft_obj)},
    {QX_ROM_QSTR(QX_QSTR_extend), QX_ROM_PTR(&deque_extend_obj)},
    {QX_ROM_QSTR(QX_QSTR_pop), QX_ROM_PTR(&deque_pop_obj)},
    {QX_ROM_QSTR(QX_QSTR_popleft), QX_ROM_PTR(&deque_popleft_obj)},
};
QX_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

}  // namespace

// Writes into the free slot and then restores the invariant. With alloc 3, i_get 0 and i_put 2 the
// ring is full: the item goes into slot 2, i_put wraps to 0, slot 0 is cleared and i_get becomes
// 1, so the length is still 2.
qx_obj_t qx_obj_deque_append(qx_obj_t self_in, qx_obj_t arg) {
    qx_obj_deque_t* d = native_deque(self_in);
    size_t next = next_slot(d, d->i_put);
    // Tested before anything is written, so a refused append leaves the deque as it was.
    if ((d->flags & QX_DEQUE_FLAG_BIGMODE) && next == d->i_get) {
        raise_full();
    }
    d->items[d->i_put] = arg;
    d->i_put = next;
    // Equal indices right after an insertion mean that the free slot was used up, not that the
    // deque is empty.
    if (d->i_put == d->i_get) {
        d->items[d->i_get] = QX_OBJ_NULL;  // the dropped leftmost item (or, for maxlen 0, the new one)
        d->i_get = next_slot(d, d->i_get);
    }
    return qx_const_none;
}

// Mirror image of append. With alloc 3, i_get 0 and i_put 2 the item goes into slot 2, and i_put
// moves back to 1, whose item, the rightmost, is dropped.
qx_obj_t qx_obj_deque_appendleft(qx_obj_t self_in, qx_obj_t arg) {
    qx_obj_deque_t* d = native_deque(self_in);
    size_t slot = prev_slot(d, d->i_get);
    // The slot before i_get is the free one only when the ring is full.
    if ((d->flags & QX_DEQUE_FLAG_BIGMODE) && slot == d->i_put) {
        raise_full();
    }
    d->items[slot] = arg;
    d->i_get = slot;
    if (d->i_get == d->i_put) {
        d->i_put = prev_slot(d, d->i_put);
        d->items[d->i_put] = QX_OBJ_NULL;
    }
    return qx_const_none;
}

namespace {

// The items from slot `from` on, as a tuple: a deque extended by itself or by
// its own iterator iterates this copy, since the iterator would chase the
// items being appended, for ever when the deque is full and drops.
qx_obj_t deque_snapshot(const qx_obj_deque_t* d, size_t from) {
    // When from equals i_put nothing is left: n is 0 and the loop writes nothing.
    size_t n = (d->i_put + d->alloc - from) % d->alloc;
    qx_obj_t copy = qx_obj_new_tuple(n, nullptr);
    auto* t = static_cast<qx_obj_tuple_t*>(QX_OBJ_TO_PTR(copy));
    for (size_t k = 0, i = from; k < n; ++k, i = next_slot(d, i)) {
        t->items[k] = d->items[i];
    }
    return copy;
}

// A live iterator over `d` is used up by taking what it has left.
qx_obj_polymorph_iter_t* own_iterator(const qx_obj_deque_t* d, qx_obj_t arg) {
    if (!qx_obj_is_type(arg, &qx_type_polymorph_iter)) {
        return nullptr;
    }
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(QX_OBJ_TO_PTR(arg));
    // The iterator type is not specific to deques, so the step function is compared too before the
    // object is.
    return it->iternext == deque_it_iternext && it->obj == QX_OBJ_FROM_PTR(d) ? it : nullptr;
}

}  // namespace

qx_obj_t qx_obj_deque_extend(qx_obj_t self_in, qx_obj_t arg_in) {
    const qx_obj_deque_t* d = native_deque(self_in);
    if (arg_in == self_in) {
        arg_in = deque_snapshot(d, d->i_get);
    } else if (qx_obj_polymorph_iter_t* it = own_iterator(d, arg_in)) {
        arg_in = deque_snapshot(d, it->cur);
        // Moves the cursor past the copied items, which are now taken.
        it->cur = d->i_put;
    }
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iterable = qx_getiter(arg_in, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iterable)) != QX_OBJ_NULL;) {
        // Each item goes through append, so the drop or raise rule applies item by item; when it
        // raises, the items added before stay in the deque.
        qx_obj_deque_append(self_in, item);
    }
    return qx_const_none;
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_deque, QX_QSTR_deque, 0, QX_SLOT(make_new, deque_make_new),
                         QX_SLOT(unary_op, deque_unary_op), QX_SLOT(subscr, deque_subscr),
                         QX_SLOT_ITER_GETITER(qx_obj_new_deque_it), QX_SLOT(locals_dict, &deque_locals_dict));
