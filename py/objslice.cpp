/*
 * slice: three object words, None for omitted parts. Slices are never
 * hashable (every unary operator is refused), and `indices` is served as a
 * method pair so that no bound-method object is made for a direct call.
 */
#include "py/objslice.h"

#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objint.h"
#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"

qx_obj_t qx_obj_new_slice(qx_obj_t start, qx_obj_t stop, qx_obj_t step) {
    qx_obj_slice_t* o = qx_obj_malloc<qx_obj_slice_t>(&qx_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return QX_OBJ_FROM_PTR(o);
}

void qx_obj_slice_get(qx_obj_t self_in, qx_obj_t* start, qx_obj_t* stop, qx_obj_t* step) {
    auto* self = static_cast<qx_obj_slice_t*>(QX_OBJ_TO_PTR(self_in));
    *start = self->start;
    *stop = self->stop;
    *step = self->step;
}

// A bound for a positive step: negative counts from the end, then clamped to [0, length].
template <typename Int>
static Int bound_up(Int v, Int length) {
    if (v < 0) {
        v += length;
        return v < 0 ? 0 : v;
    }
    return v > length ? length : v;
}

// A bound for a negative step: clamped to [-1, length - 1].
template <typename Int>
static Int bound_down(Int v, Int length) {
    if (v < 0) {
        v += length;
        return v < 0 ? -1 : v;
    }
    return v >= length ? length - 1 : v;
}

long long qx_obj_slice_int(qx_obj_t v) {
    constexpr long long FAR = 1LL << 32;
    if (!qx_obj_is_type(v, &qx_type_int)) {
        return qx_obj_get_int(v);
    }
    long long x;
    if (!qx_obj_int_get_ll_maybe(v, &x)) {
        x = qx_obj_int_sign(v) < 0 ? -FAR : FAR;
    }
    return QX_MAX(-FAR, QX_MIN(x, FAR));
}

static qx_int_t machine_int_held(long long v) {
    constexpr long long MOST = INT32_MAX;
    return static_cast<qx_int_t>(QX_MAX(-MOST, QX_MIN(v, MOST)));
}

qx_int_t qx_obj_slice_machine_int(qx_obj_t v) {
    return machine_int_held(qx_obj_slice_int(v));
}

// The bounds of a slice over length items, each part read by value (None
// never reaches it).
template <typename Int, typename Bound>
static void bind_slice(const qx_obj_slice_t* self, Int length, Int (*value)(qx_obj_t), Bound* result) {
    Int step = 1;
    if (self->step != qx_const_none) {
        step = value(self->step);
        if (step == 0) {
            qx_raise_msg_varg(&qx_type_ValueError, QX_ERROR_TEXT("%q step cannot be zero"), QX_QSTR_slice);
        }
    }
    result->step = step;
    if (step > 0) {
        result->start = self->start == qx_const_none ? 0 : bound_up(value(self->start), length);
        result->stop = self->stop == qx_const_none ? length : bound_up(value(self->stop), length);
    } else {
        result->start = self->start == qx_const_none ? length - 1 : bound_down(value(self->start), length);
        result->stop = self->stop == qx_const_none ? -1 : bound_down(value(self->stop), length);
    }
}

void qx_obj_slice_indices_ll(qx_obj_t self_in, long long length, qx_bound_slice_ll_t* result) {
    bind_slice(static_cast<const qx_obj_slice_t*>(QX_OBJ_TO_PTR(self_in)), length, qx_obj_slice_int, result);
}

static bool is_small_int_or_none(qx_obj_t o) {
    return qx_obj_is_small_int(o) || o == qx_const_none;
}

static qx_int_t small_int_value(qx_obj_t o) {
    return QX_OBJ_SMALL_INT_VALUE(o);
}

void qx_obj_slice_indices(qx_obj_t self_in, size_t length, qx_bound_slice_t* result) {
    const auto* self = static_cast<const qx_obj_slice_t*>(QX_OBJ_TO_PTR(self_in));
    // Small ints and an object sequence's length, both far inside the
    // machine int, add without overflow: the commonest slices take no call.
    if (is_small_int_or_none(self->start) && is_small_int_or_none(self->stop) && is_small_int_or_none(self->step)) {
        bind_slice(self, static_cast<qx_int_t>(length), small_int_value, result);
        return;
    }
    qx_bound_slice_ll_t b;
    qx_obj_slice_indices_ll(self_in, static_cast<long long>(length), &b);
    // Object sequences are far shorter than the machine int range, so every
    // bound fits; a step beyond it selects no more than one item, as the
    // largest machine step does.
    result->start = static_cast<qx_int_t>(b.start);
    result->stop = static_cast<qx_int_t>(b.stop);
    result->step = machine_int_held(b.step);
}

static qx_obj_t slice_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (type != &qx_type_slice) {
        qx_raise_msg(&qx_type_NotImplementedError, QX_ERROR_TEXT("Cannot subclass slice"));
    }
    qx_arg_check_num(n_args, n_kw, 1, 3, false);
    if (n_args == 1) {
        return qx_obj_new_slice(qx_const_none, args[0], qx_const_none);
    }
    return qx_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : qx_const_none);
}

static void slice_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind) {
    (void)kind;
    auto* o = static_cast<qx_obj_slice_t*>(QX_OBJ_TO_PTR(o_in));
    qx_print_str(print, "slice(");
    qx_obj_print_helper(print, o->start, PRINT_REPR);
    qx_print_str(print, ", ");
    qx_obj_print_helper(print, o->stop, PRINT_REPR);
    qx_print_str(print, ", ");
    qx_obj_print_helper(print, o->step, PRINT_REPR);
    qx_print_str(print, ")");
}

static qx_obj_t slice_unary_op(qx_unary_op_t op, qx_obj_t o_in) {
    (void)op;
    (void)o_in;
    return QX_OBJ_NULL;
}

static qx_obj_t slice_indices(qx_obj_t self_in, qx_obj_t length_obj) {
    qx_int_t length = qx_obj_get_int(length_obj);
    qx_bound_slice_ll_t b;
    qx_obj_slice_indices_ll(self_in, length, &b);
    // The step is only checked, never changed (but for None): it is given back as it was.
    auto* self = static_cast<qx_obj_slice_t*>(QX_OBJ_TO_PTR(self_in));
    qx_obj_t step = self->step == qx_const_none ? QX_OBJ_NEW_SMALL_INT(1) : self->step;
    qx_obj_t items[3] = {qx_obj_new_int_fit(b.start), qx_obj_new_int_fit(b.stop), step};
    return qx_obj_new_tuple(3, items);
}
static QX_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

static void slice_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;  // load only
    }
    auto* self = static_cast<qx_obj_slice_t*>(QX_OBJ_TO_PTR(self_in));
    if (attr == QX_QSTR_start) {
        dest[0] = self->start;
    } else if (attr == QX_QSTR_stop) {
        dest[0] = self->stop;
    } else if (attr == QX_QSTR_step) {
        dest[0] = self->step;
    } else if (attr == QX_QSTR_indices) {
        dest[0] = QX_OBJ_FROM_PTR(&slice_indices_obj);
        dest[1] = self_in;
    }
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_slice, QX_QSTR_slice, 0, QX_SLOT(make_new, slice_make_new),
                         QX_SLOT(print, slice_print), QX_SLOT(unary_op, slice_unary_op), QX_SLOT(attr, slice_attr));
