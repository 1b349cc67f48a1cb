/*
 * range and its iterator. The iterator clamps cur at stop instead of letting
 * cur + step wrap, so the loop always ends; a length beyond the small-int
 * range is refused by len() with OverflowError rather than reported wrongly,
 * and a slice whose bounds leave the machine int range is refused the same
 * way. Membership, index and count of an int are arithmetic: a range may hold
 * 2**32 values. Other values (2.0, objects with __eq__) are compared with each
 * item in turn.
 */
#include "py/objrange.h"

#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/qstr.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"

static_assert(sizeof(qx_obj_range_it_t) <= sizeof(qx_obj_iter_buf_t));

static qx_obj_t range_it_iternext(qx_obj_t o_in) {
    return qx_obj_range_it_next(static_cast<qx_obj_range_it_t*>(QX_OBJ_TO_PTR(o_in)));
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_range_it, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(range_it_iternext));

long long qx_obj_range_len(const qx_obj_range_t* r) {
    long long span = static_cast<long long>(r->stop) - r->start;
    long long len = r->step > 0 ? (span + r->step - 1) / r->step : (span + r->step + 1) / r->step;
    return len < 0 ? 0 : len;
}

// Methods and subscription are handed an instance of a derived class itself.
static qx_obj_range_t* as_range(qx_obj_t o) {
    return static_cast<qx_obj_range_t*>(QX_OBJ_TO_PTR(qx_obj_cast_to_native_base(o, &qx_type_range)));
}

static qx_obj_t range_new(qx_int_t start, qx_int_t stop, qx_int_t step) {
    qx_obj_range_t* o = qx_obj_malloc<qx_obj_range_t>(&qx_type_range);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t range_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    (void)type;
    qx_arg_check_num(n_args, n_kw, 1, 3, false);
    qx_int_t start = 0;
    qx_int_t stop;
    qx_int_t step = 1;
    if (n_args == 1) {
        stop = qx_obj_get_int(args[0]);
    } else {
        start = qx_obj_get_int(args[0]);
        stop = qx_obj_get_int(args[1]);
        if (n_args == 3) {
            step = qx_obj_get_int(args[2]);
            if (step == 0) {
                qx_raise_msg_varg(&qx_type_ValueError, QX_ERROR_TEXT("%q step cannot be zero"), QX_QSTR_range);
            }
        }
    }
    return range_new(start, stop, step);
}

static void range_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    (void)kind;
    qx_obj_range_t* self = as_range(self_in);
    qx_printf(print, "range(%d, %d", self->start, self->stop);
    if (self->step == 1) {
        qx_print_str(print, ")");
    } else {
        qx_printf(print, ", %d)", self->step);
    }
}

static qx_obj_t range_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    long long len = qx_obj_range_len(as_range(self_in));
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(len > 0);
        case QX_UNARY_OP_LEN:
            if (len > QX_SMALL_INT_MAX) {
                qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("small int overflow"));
            }
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(len));
        default:
            return QX_OBJ_NULL;
    }
}

static void range_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;  // load only
    }
    qx_obj_range_t* self = as_range(self_in);
    if (attr == QX_QSTR_start) {
        dest[0] = qx_obj_new_int(self->start);
    } else if (attr == QX_QSTR_stop) {
        dest[0] = qx_obj_new_int(self->stop);
    } else if (attr == QX_QSTR_step) {
        dest[0] = qx_obj_new_int(self->step);
    } else {
        dest[1] = QX_OBJ_SENTINEL;  // the methods
    }
}

static qx_int_t machine_int_or_raise(long long v) {
    if (v < INT32_MIN || v > INT32_MAX) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("small int overflow"));
    }
    return static_cast<qx_int_t>(v);
}

static qx_obj_t range_slice(qx_obj_range_t* self, qx_obj_t slice, long long len) {
    qx_bound_slice_ll_t b;
    qx_obj_slice_indices_ll(slice, len, &b);
    long long step = self->step;
    return range_new(machine_int_or_raise(self->start + step * b.start),
                     machine_int_or_raise(self->start + step * b.stop), machine_int_or_raise(step * b.step));
}

static qx_obj_t range_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    if (value != QX_OBJ_SENTINEL) {
        return QX_OBJ_NULL;  // load only
    }
    qx_obj_range_t* self = as_range(self_in);
    long long len = qx_obj_range_len(self);
    if (qx_obj_is_slice(index)) {
        return range_slice(self, index, len);
    }
    qx_int_t i_in;
    if (!qx_obj_get_int_maybe(index, &i_in)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q indices must be integers, not %s"), QX_QSTR_range,
                                qx_obj_get_type_str(index));
    }
    long long i = i_in < 0 ? i_in + len : i_in;
    if (i < 0 || i >= len) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("%q out of range"), QX_QSTR_index);
    }
    return qx_obj_new_int(static_cast<qx_int_t>(self->start + i * self->step));
}

// An exact int or bool: true, with *held false when no range can hold it
// (it needs more than 32 bits). Any other value: false.
static bool int_value(qx_obj_t x, qx_int_t* v, bool* held) {
    *held = true;
    if (qx_obj_is_small_int(x) || x == qx_const_false || x == qx_const_true) {
        *v = qx_obj_get_int(x);
        return true;
    }
    if (!qx_obj_is_type(x, &qx_type_int)) {
        return false;
    }
    long long big;
    *held = qx_obj_int_get_ll_maybe(x, &big) && big >= INT32_MIN && big <= INT32_MAX;
    *v = static_cast<qx_int_t>(big);
    return true;
}

// The position of v in the range, or -1.
static long long position_of(const qx_obj_range_t* r, qx_int_t v) {
    bool inside = r->step > 0 ? v >= r->start && v < r->stop : v <= r->start && v > r->stop;
    long long offset = static_cast<long long>(v) - r->start;
    return inside && offset % r->step == 0 ? offset / r->step : -1;
}

// The first position holding an item equal to x (count false), or the number
// of such items (count true); -1 for no first position.
static long long scan(const qx_obj_range_t* r, qx_obj_t x, bool count) {
    long long len = qx_obj_range_len(r);
    long long n = 0;
    for (long long i = 0; i < len; ++i) {
        if (qx_obj_equal(qx_obj_new_int(static_cast<qx_int_t>(r->start + i * r->step)), x)) {
            if (!count) {
                return i;
            }
            ++n;
        }
    }
    return count ? n : -1;
}

static long long range_find(qx_obj_t self_in, qx_obj_t x, bool count) {
    const qx_obj_range_t* self = as_range(self_in);
    qx_int_t v;
    bool held;
    if (!int_value(x, &v, &held)) {
        return scan(self, x, count);
    }
    long long at = held ? position_of(self, v) : -1;
    return count ? at >= 0 : at;
}

static qx_obj_t range_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qx_int_t v;
    bool held;
    if (op != QX_BINARY_OP_CONTAINS || !int_value(rhs, &v, &held)) {
        return QX_OBJ_NULL;  // the runtime compares other values with each item
    }
    return qx_obj_new_bool(held && position_of(as_range(lhs), v) >= 0);
}

static qx_obj_t range_index(qx_obj_t self_in, qx_obj_t x) {
    long long at = range_find(self_in, x, false);
    if (at < 0) {
        qx_raise_msg(&qx_type_ValueError, QX_ERROR_TEXT("object not in sequence"));
    }
    return qx_obj_new_int_fit(at);
}
static QX_DEFINE_CONST_FUN_OBJ_2(range_index_obj, range_index);

static qx_obj_t range_count(qx_obj_t self_in, qx_obj_t x) {
    return qx_obj_new_int_fit(range_find(self_in, x, true));
}
static QX_DEFINE_CONST_FUN_OBJ_2(range_count_obj, range_count);

static const qx_rom_map_elem_t range_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_count), QX_ROM_PTR(&range_count_obj)},
    {QX_ROM_QSTR(QX_QSTR_index), QX_ROM_PTR(&range_index_obj)},
};
static QX_DEFINE_CONST_DICT(range_locals_dict, range_locals_table);

static qx_obj_t range_getiter(qx_obj_t o_in, qx_obj_iter_buf_t* iter_buf) {
    qx_obj_range_t* r = as_range(o_in);
    auto* o = reinterpret_cast<qx_obj_range_it_t*>(iter_buf);
    o->base.type = &qx_type_range_it;
    o->cur = r->start;
    o->stop = r->stop;
    o->step = r->step;
    return QX_OBJ_FROM_PTR(o);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_range, QX_QSTR_range, 0, QX_SLOT(make_new, range_make_new),
                         QX_SLOT(print, range_print), QX_SLOT(unary_op, range_unary_op),
                         QX_SLOT(binary_op, range_binary_op), QX_SLOT(attr, range_attr),
                         QX_SLOT(subscr, range_subscr), QX_SLOT_ITER_GETITER(range_getiter),
                         QX_SLOT(locals_dict, &range_locals_dict));
