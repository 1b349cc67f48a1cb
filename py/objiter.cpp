/*
 * Iterator types. Each is its own iterator (flag 0x0080). zip and map keep
 * one heap iterator per argument. map gathers the arguments of each call in
 * a temporary heap array, since their number is only known at run time.
 */
#include "py/objiter.h"

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/qstr.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"

// enumerate(iterable, start=0)

struct qx_obj_enumerate_t {
    qx_obj_base_t base;
    qx_obj_t iter;
    // Index paired with the next item: a start of 5 numbers the items 5, 6, 7 and so on. It
    // becomes an int object only when a pair is built.
    long long cur;
};

// Both arguments may be given by position or by keyword. The parser fills vals in the order of
// allowed_args, so reordering that table means changing the vals indexes below.
static qx_obj_t enumerate_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_iterable, QX_ARG_REQUIRED | QX_ARG_OBJ, QX_ROM_NULL},
        {QX_QSTR_start, QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t vals[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, args, QX_ARRAY_SIZE(allowed_args), allowed_args, vals);
    qx_obj_enumerate_t* o = qx_obj_malloc<qx_obj_enumerate_t>(type);
    o->iter = qx_getiter(vals[0].u_obj, nullptr);
    o->cur = vals[1].u_int;
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t enumerate_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_enumerate_t*>(QX_OBJ_TO_PTR(self_in));
    // Fetch the item before touching the counter, so that the end of the source neither advances
    // cur nor allocates a tuple.
    qx_obj_t next = qx_iternext(self->iter);
    if (next == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    qx_obj_t items[2] = {qx_obj_new_int_fit(self->cur++), next};
    return qx_obj_new_tuple(2, items);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_enumerate, QX_QSTR_enumerate, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT(make_new, enumerate_make_new), QX_SLOT_ITER_ITERNEXT(enumerate_iternext));

// zip(*iterables)

struct qx_obj_zip_t {
    qx_obj_base_t base;
    size_t n_iters;
    // Sits in the same heap block as the header and has n_iters slots, so the size is fixed at
    // creation.
    qx_obj_t iters[];
};

static qx_obj_t zip_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 0, QX_OBJ_FUN_ARGS_MAX, false);
    // With no arguments this is just the header, and iters must then not be read.
    size_t bytes = qx_seq_multiply_len(n_args, sizeof(qx_obj_t)) + sizeof(qx_obj_zip_t);
    auto* o = static_cast<qx_obj_zip_t*>(qx_obj_malloc_helper(bytes, type));
    o->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        o->iters[i] = qx_getiter(args[i], nullptr);
    }
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t zip_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_zip_t*>(QX_OBJ_TO_PTR(self_in));
    // Without iterators nothing could report the end, so zip() has to stop here; iters[0] does not
    // exist either.
    if (self->n_iters == 0) {
        return QX_OBJ_NULL;
    }
    // The first iterator is asked before the tuple is allocated, so a zip that ends on it costs no
    // memory.
    qx_obj_t first = qx_iternext(self->iters[0]);
    if (first == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    // Created without items; slot 0 and then the loop fill it before it is returned.
    qx_obj_t tuple = qx_obj_new_tuple(self->n_iters, nullptr);
    auto* t = static_cast<qx_obj_tuple_t*>(QX_OBJ_TO_PTR(tuple));
    t->items[0] = first;
    for (size_t i = 1; i < self->n_iters; i++) {
        qx_obj_t next = qx_iternext(self->iters[i]);
        // The shortest iterable ends the zip. Items already taken in this round are lost: with
        // sources of 3 and 1 items, the second round takes one from the first source, finds the
        // second empty and drops the partly filled tuple.
        if (next == QX_OBJ_NULL) {
            return QX_OBJ_NULL;
        }
        t->items[i] = next;
    }
    return tuple;
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_zip, QX_QSTR_zip, QX_TYPE_FLAG_ITER_IS_ITERNEXT, QX_SLOT(make_new, zip_make_new),
                         QX_SLOT_ITER_ITERNEXT(zip_iternext));

// map(function, iterable, *iterables)

struct qx_obj_map_t {
    qx_obj_base_t base;
    size_t n_iters;
    qx_obj_t fun;
    qx_obj_t iters[];
};

static qx_obj_t map_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 2, QX_OBJ_FUN_ARGS_MAX, false);
    // One argument is the function, the rest are iterables. The check above demands at least two,
    // so n_args - 1 cannot wrap round.
    size_t bytes = qx_seq_multiply_len(n_args - 1, sizeof(qx_obj_t)) + sizeof(qx_obj_map_t);
    auto* o = static_cast<qx_obj_map_t*>(qx_obj_malloc_helper(bytes, type));
    o->n_iters = n_args - 1;
    o->fun = args[0];
    for (size_t i = 0; i < n_args - 1; i++) {
        o->iters[i] = qx_getiter(args[i + 1], nullptr);
    }
    return QX_OBJ_FROM_PTR(o);
}

// Takes one item from each iterator and passes them as positional arguments, so map(f, [1, 2],
// [10, 20]) calls f(1, 10) and then f(2, 20). The first iterator to run out ends the map, and f is
// not called for that incomplete round.
static qx_obj_t map_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_map_t*>(QX_OBJ_TO_PTR(self_in));
    qx_obj_t* args = m_new<qx_obj_t>(self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        args[i] = qx_iternext(self->iters[i]);
        if (args[i] == QX_OBJ_NULL) {
            m_free(args);
            return QX_OBJ_NULL;
        }
    }
    qx_obj_t result = qx_call_function_n_kw(self->fun, self->n_iters, 0, args);
    // The array backs the arguments of the call, so it can be released only once the call has
    // returned.
    m_free(args);
    return result;
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_map, QX_QSTR_map, QX_TYPE_FLAG_ITER_IS_ITERNEXT, QX_SLOT(make_new, map_make_new),
                         QX_SLOT_ITER_ITERNEXT(map_iternext));

// filter(function, iterable)

struct qx_obj_filter_t {
    qx_obj_base_t base;
    qx_obj_t fun;
    qx_obj_t iter;
};

static qx_obj_t filter_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 2, 2, false);
    qx_obj_filter_t* o = qx_obj_malloc<qx_obj_filter_t>(type);
    o->fun = args[0];
    o->iter = qx_getiter(args[1], nullptr);
    return QX_OBJ_FROM_PTR(o);
}

// Pulls items until one passes, so a single step may consume many source items and call the
// function for each.
static qx_obj_t filter_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_filter_t*>(QX_OBJ_TO_PTR(self_in));
    for (qx_obj_t next; (next = qx_iternext(self->iter)) != QX_OBJ_NULL;) {
        // With None as the function the item is its own verdict: filter(None, [0, 3]) skips 0 and
        // yields 3. The item itself is returned, not the verdict.
        qx_obj_t verdict = self->fun == qx_const_none ? next : qx_call_function_1(self->fun, next);
        if (qx_obj_is_true(verdict)) {
            return next;
        }
    }
    return QX_OBJ_NULL;
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_filter, QX_QSTR_filter, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT(make_new, filter_make_new), QX_SLOT_ITER_ITERNEXT(filter_iternext));

// reversed(seq)

struct qx_obj_reversed_t {
    qx_obj_base_t base;
    qx_obj_t seq;
    size_t cur_index;  // items left; the next is at cur_index - 1
};

static qx_obj_t reversed_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 1, 1, false);
    qx_obj_t dest[2];
    // An object with its own `__reversed__` supplies the result itself, and no object of this type
    // is created. dest receives the method and its self.
    qx_load_method_maybe(args[0], QX_QSTR___reversed__, dest);
    if (dest[0] != QX_OBJ_NULL) {
        return qx_call_method_n_kw(0, 0, dest);
    }
    qx_obj_t len = qx_obj_len(args[0]);
    qx_obj_reversed_t* o = qx_obj_malloc<qx_obj_reversed_t>(type);
    o->seq = args[0];
    // The length is read once, here, so items appended later are not visited.
    o->cur_index = static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(len));
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t reversed_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_reversed_t*>(QX_OBJ_TO_PTR(self_in));
    if (self->cur_index == 0) {
        return QX_OBJ_NULL;
    }
    // Step down first, since cur_index counts the items left: a length of 3 reads indexes 2, 1 and
    // 0.
    self->cur_index--;
    return qx_obj_subscr(self->seq, QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(self->cur_index)), QX_OBJ_SENTINEL);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_reversed, QX_QSTR_reversed, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT(make_new, reversed_make_new), QX_SLOT_ITER_ITERNEXT(reversed_iternext));

// Iteration through `__getitem__` with 0, 1, 2, ... until IndexError or StopIteration.

struct qx_obj_getitem_iter_t {
    qx_obj_base_t base;
    // Laid out as the method call expects it, so the array can be passed on without copying.
    qx_obj_t args[3];  // method, self, next index
};
// The iterator may be built in a caller's buffer, so a field added above must still fit there.
static_assert(sizeof(qx_obj_getitem_iter_t) <= sizeof(qx_obj_iter_buf_t));

// Calls the method inside an exception frame and turns the two exceptions that mean "no more
// items" into the null that ends iteration.
static qx_obj_t it_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_getitem_iter_t*>(QX_OBJ_TO_PTR(self_in));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_obj_t value = qx_call_method_n_kw(1, 0, self->args);
        // Reached only if the call did not raise, so a failing index is not passed over and would
        // be tried again by another call.
        self->args[2] = QX_OBJ_NEW_SMALL_INT(QX_OBJ_SMALL_INT_VALUE(self->args[2]) + 1);
        // The frame is a local of this function and must be unlinked before returning. On the
        // exception path the jump has already unlinked it.
        nlr_pop();
        return value;
    }
    if (qx_obj_exception_match(nlr.ret_val, &qx_type_IndexError) ||
        qx_obj_exception_match(nlr.ret_val, &qx_type_StopIteration)) {
        return QX_OBJ_NULL;
    }
    // Any other exception goes on to the caller unchanged.
    nlr_jump(nlr.ret_val);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_getitem_iter, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(it_iternext));

// With a null iter_buf the iterator goes on the heap; otherwise it lives in the caller's buffer,
// which must outlast it.
qx_obj_t qx_obj_new_getitem_iter(const qx_obj_t* args, qx_obj_iter_buf_t* iter_buf) {
    auto* o = iter_buf == nullptr ? qx_obj_malloc<qx_obj_getitem_iter_t>(&qx_type_getitem_iter)
                                  : reinterpret_cast<qx_obj_getitem_iter_t*>(iter_buf);
    // A caller's buffer has no type set yet, so it is written here for both cases.
    o->base.type = &qx_type_getitem_iter;
    o->args[0] = args[0];
    o->args[1] = args[1];
    o->args[2] = QX_OBJ_NEW_SMALL_INT(0);
    return QX_OBJ_FROM_PTR(o);
}
