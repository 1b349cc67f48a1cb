/*
 * Iteration and unpacking. Types with an iterator flag are stepped through
 * their iternext function directly; any other object is stepped through its
 * __next__ method inside a handler, so that a StopIteration ends the loop and
 * leaves its value in stop_iteration_arg. An object without an iter slot that
 * has __getitem__ is iterated by index.
 */
#include "py/runtime_iter.h"

#include "py/callsdeps.h"
#include "py/nlr.h"
#include "py/objiter.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/state.h"
#include "py/stream.h"
#include "supervisor/shared/translate/translate.h"

// An iteration starts in qx_getiter, which answers the object itself, the result of its type's
// getter, or an iterator over __getitem__. The two step functions then advance it, and null means
// the end, with any final value in the thread's stop_iteration_arg. They differ for __next__
// methods: qx_iternext turns StopIteration into null, while qx_iternext_allow_raise lets it
// through. The unpack functions build on these and fill their output backwards, so that the first
// value lands in the highest slot.
static bool is_iterator_type(const qx_obj_type_t* type) {
    return (type->flags & QX_TYPE_FLAG_ITER_IS_STREAM) != 0;
}

static const qx_type_slot_t& iter_slot(const qx_obj_type_t* type) {
    // The stored index counts from one, so this may be used only for a type that has the iter
    // slot.
    return qx_obj_type_slots(type)[type->slot_index[QX_SLOT_iter] - 1];
}

static qx_getiter_fun_t type_get_getiter(const qx_obj_type_t* type) {
    // A custom type's slot points to a record holding both functions; otherwise the slot is the
    // getter itself.
    if ((type->flags & QX_TYPE_FLAG_ITER_IS_CUSTOM) != 0) {
        return iter_slot(type).iter_custom->getiter;
    }
    return iter_slot(type).getiter;
}

qx_obj_t qx_getiter(qx_obj_t obj, qx_obj_iter_buf_t* iter_buf) {
    const qx_obj_type_t* type = qx_obj_get_type(obj);
    // This test must come before the slot is used as a getter, because for these types the slot
    // holds the step function. Such an object is its own iterator.
    if ((type->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT) != 0) {
        return obj;
    }
    if (QX_OBJ_TYPE_HAS_SLOT(type, iter)) {
        qx_getiter_fun_t getiter = type_get_getiter(type);
        // A caller's buffer must live as long as the iterator does. A caller that passes null gets
        // a heap buffer instead.
        if (iter_buf == nullptr && getiter != qx_obj_instance_getiter) {
            iter_buf = qx_obj_malloc<qx_obj_iter_buf_t>(nullptr);
        }
        qx_obj_t iter = getiter(obj, iter_buf);
        // A null answer is not an error yet: the object may still be iterable through __getitem__.
        if (iter != QX_OBJ_NULL) {
            return iter;
        }
    }
    qx_obj_t dest[2];
    qx_load_method_maybe(obj, QX_QSTR___getitem__, dest);
    if (dest[0] == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' object isn't iterable"), type->name);
    }
    return qx_obj_new_getitem_iter(dest, iter_buf);
}

qx_fun_1_t type_get_iternext(const qx_obj_type_t* type) {
    // The stream flag is a mask of several bits, so it is compared whole here and first. Testing
    // for any bit, as is_iterator_type does, only tells that the type is one of the three iterator
    // kinds.
    if ((type->flags & QX_TYPE_FLAG_ITER_IS_STREAM) == QX_TYPE_FLAG_ITER_IS_STREAM) {
        return qx_stream_unbuffered_iter;
    }
    if ((type->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT) != 0) {
        return iter_slot(type).iternext;
    }
    return iter_slot(type).iter_custom->iternext;
}

// The __next__ pair of an object that is not of an iterator type.
static void load_next(qx_obj_t iter, qx_obj_t* dest) {
    qx_load_method_maybe(iter, QX_QSTR___next__, dest);
    if (dest[0] == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' object isn't an iterator"), qx_obj_get_type(iter)->name);
    }
}

qx_obj_t qx_iternext(qx_obj_t iter) {
    // One iterator may step another in turn, so deep nesting uses up the machine stack.
    qx_cstack_check();
    const qx_obj_type_t* type = qx_obj_get_type(iter);
    if (is_iterator_type(type)) {
        // Cleared first, so that an end without a value does not show the value of an earlier
        // iteration.
        QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
        return type_get_iternext(type)(iter);
    }
    qx_obj_t dest[2];
    // The look-up stays outside the handler; only an exception from the call itself is examined
    // below.
    load_next(iter, dest);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_obj_t next = qx_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return next;
    }
    if (!qx_obj_exception_match(nlr.ret_val, &qx_type_StopIteration)) {
        nlr_jump(nlr.ret_val);
    }
    QX_STATE_THREAD(stop_iteration_arg) = qx_obj_exception_get_value(nlr.ret_val);
    return QX_OBJ_NULL;
}

// Without a handler the step is cheaper, but the caller must accept two kinds of end: null, or a
// StopIteration raised by __next__.
qx_obj_t qx_iternext_allow_raise(qx_obj_t iter) {
    const qx_obj_type_t* type = qx_obj_get_type(iter);
    if (is_iterator_type(type)) {
        QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
        return type_get_iternext(type)(iter);
    }
    qx_obj_t dest[2];
    load_next(iter, dest);
    return qx_call_method_n_kw(0, 0, dest);
}

[[noreturn]] static void raise_too_short(size_t got) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("need more than %d values to unpack"), static_cast<int>(got));
}

[[noreturn]] static void raise_too_long(size_t expected) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("too many values to unpack (expected %d)"), static_cast<int>(expected));
}

// The items of an object of exactly the tuple or list type.
static bool exact_sequence(qx_obj_t seq, size_t* len, qx_obj_t** items) {
    if (!qx_obj_is_type(seq, &qx_type_tuple) && !qx_obj_is_type(seq, &qx_type_list)) {
        return false;
    }
    qx_obj_get_array(seq, len, items);
    return true;
}

// Three targets for (1, 2, 3) give items[0] = 3, items[1] = 2 and items[2] = 1. On the iterator
// path some slots may already be written when a length error is raised.
void qx_unpack_sequence(qx_obj_t seq, size_t n, qx_obj_t* items) {
    size_t len;
    qx_obj_t* seq_items;
    if (exact_sequence(seq, &len, &seq_items)) {
        if (len < n) {
            raise_too_short(len);
        }
        if (len > n) {
            raise_too_long(n);
        }
        for (size_t i = 0; i < n; ++i) {
            items[i] = seq_items[n - 1 - i];
        }
        return;
    }
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(seq, &iter_buf);
    for (size_t got = 0; got < n; ++got) {
        qx_obj_t item = qx_iternext(iter);
        if (item == QX_OBJ_NULL) {
            raise_too_short(got);
        }
        items[n - 1 - got] = item;
    }
    // Only one further step is needed to detect a surplus, so even an endless iterator stops here,
    // with n + 1 values consumed.
    if (qx_iternext(iter) != QX_OBJ_NULL) {
        raise_too_long(n);
    }
}

// The low byte counts the targets before the starred one, the next byte those after it, and items
// needs one slot more than their sum. For a, *b, c = (1, 2, 3, 4) the argument is 0x101, and the
// slots become 4, [2, 3], 1.
void qx_unpack_ex(qx_obj_t seq, size_t n_left_n_right, qx_obj_t* items) {
    size_t n_left = n_left_n_right & 0xff;
    size_t n_right = (n_left_n_right >> 8) & 0xff;
    size_t len;
    qx_obj_t* seq_items;
    if (exact_sequence(seq, &len, &seq_items)) {
        if (len < n_left + n_right) {
            raise_too_short(len);
        }
        for (size_t i = 0; i < n_right; ++i) {
            items[i] = seq_items[len - 1 - i];
        }
        items[n_right] = qx_obj_new_list(len - n_left - n_right, seq_items + n_left);
        for (size_t i = 0; i < n_left; ++i) {
            items[n_right + 1 + i] = seq_items[n_left - 1 - i];
        }
        return;
    }
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(seq, &iter_buf);
    for (size_t got = 0; got < n_left; ++got) {
        qx_obj_t item = qx_iternext(iter);
        if (item == QX_OBJ_NULL) {
            raise_too_short(got);
        }
        items[n_left + n_right - got] = item;
    }
    // Where the right-hand values begin is unknown until the iterator ends, so all remaining
    // values are collected and the last n_right then taken off.
    qx_obj_t rest = qx_obj_new_list(0, nullptr);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        qx_obj_list_append(rest, item);
    }
    auto* list = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(rest));
    if (list->len < n_right) {
        raise_too_short(n_left + list->len);
    }
    items[n_right] = rest;
    for (size_t i = 0; i < n_right; ++i) {
        items[i] = list->items[list->len - 1 - i];
    }
    // Shortened only after the loop, which counts back from the full length. In the example the
    // list shrinks from [2, 3, 4] to [2, 3].
    list->len -= n_right;
}

qx_obj_t qx_make_raise_obj(qx_obj_t o) {
    if (qx_obj_is_exception_type(o)) {
        o = qx_call_function_0(o);
    }
    // Tested again after the call, since calling an exception class need not yield an exception
    // instance. For anything else a TypeError object is returned, not raised, so the caller has
    // something to raise in every case.
    if (qx_obj_is_exception_instance(o)) {
        return o;
    }
    return qx_obj_new_exception_msg(&qx_type_TypeError, QX_ERROR_TEXT("exceptions must derive from BaseException"));
}
