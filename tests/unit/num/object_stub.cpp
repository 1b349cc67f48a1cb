/*
 * Stand-ins for what the number types and the runtime call that is not in
 * this tree yet: the object layer's conversions, equality and truth value,
 * the buffer look-up for str and bytes, the types no file defines yet, and
 * the hooks the collector and the supervisor call.
 */
#include <cstring>
#include <string>

#include "num_fixture.h"
#include "py/misc.h"
#include "py/objcomplex.h"
#include "py/objdeps.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/vstr.h"

// Bool operators turn the bool into a small int and re-enter the runtime's operator entry points
// with it. The int, float and complex conversions share one pattern: a _maybe function tests the
// kinds it knows and returns false for others, and a raising function wraps it. Equality runs
// through qx_obj_equal_not_equal, which asks the operand types' binary_op slots by way of
// try_equal and falls back to comparing words. Much of the rest is slotless type objects that
// serve as identities, hooks that do nothing, and entry points that raise TypeError or answer
// null.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0);
// bool: every operator applies to the int 0 or 1.
namespace {
// The word must be one of the two bool constants, since whatever is not qx_const_true gives 0.
qx_obj_t bool_as_int(qx_obj_t o) {
    return QX_OBJ_NEW_SMALL_INT(o == qx_const_true);
}
qx_obj_t bool_unary_op(qx_unary_op_t op, qx_obj_t o) {
    return qx_unary_op(op, bool_as_int(o));
}
// Just the left operand is converted; a bool on the right is left to the dispatcher. True + True
// re-enters as 1 + True, whose left side is no longer a bool.
qx_obj_t bool_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    return qx_binary_op(op, bool_as_int(lhs), rhs);
}
}  // namespace
// The flag lets try_equal use this slot when the other operand is not a bool. Without it the bool
// side would give no answer for True == 1.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE, QX_SLOT(unary_op, bool_unary_op),
                         QX_SLOT(binary_op, bool_binary_op));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_2, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_3, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTR_classmethod, 0);

// ---- what the collector and the supervisor's hooks call

void qx_load_method_maybe(qx_obj_t, qstr, qx_obj_t*) {}
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) { return qx_const_none; }
bool qx_hal_is_interrupted() { return false; }
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char*, size_t) {}};

// ---- str and bytes as buffers

bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    if (qx_obj_is_str_or_bytes(o)) {
        size_t len;
        info->buf = const_cast<char*>(qx_obj_str_get_data(o, &len));
        info->len = len;
        info->typecode = 'B';
        return true;
    }
    if (flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) {
        qx_raise_TypeError(nullptr);
    }
    return false;
}
void qx_get_buffer_raise(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    qx_get_buffer(o, info, flags | QX_BUFFER_RAISE_IF_UNSUPPORTED);
}

// ---- conversions of the object layer

bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* v) {
    if (o == qx_const_false || o == qx_const_true) {
        *v = o == qx_const_true;
    } else if (qx_obj_is_int(o)) {
        *v = qx_obj_int_get_checked(o);
    } else {
        // Here *v is left unwritten, so a caller must test the result before reading it.
        return false;
    }
    return true;
}
qx_int_t qx_obj_get_int(qx_const_obj_t o) {
    qx_int_t v;
    if (!qx_obj_get_int_maybe(o, &v)) {
        qx_raise_TypeError_int_conversion(o);
    }
    return v;
}
bool qx_obj_get_float_maybe(qx_obj_t o, qx_float_t* f) {
    if (o == qx_const_false || o == qx_const_true) {
        *f = o == qx_const_true;
    } else if (qx_obj_is_small_int(o)) {
        *f = static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(o));
    } else if (qx_obj_is_float(o)) {
        *f = qx_obj_float_get(o);
    } else if (qx_obj_is_type(o, &qx_type_int)) {
        *f = qx_obj_int_as_float_impl(o);
    } else {
        return false;
    }
    return true;
}
qx_float_t qx_obj_get_float(qx_obj_t o) {
    qx_float_t f;
    if (!qx_obj_get_float_maybe(o, &f)) {
        qx_raise_TypeError(nullptr);
    }
    return f;
}
// A real number counts as a complex one with a zero imaginary part: 3 gives 3 and 0.
bool qx_obj_get_complex_maybe(qx_obj_t o, qx_float_t* re, qx_float_t* im) {
    if (qx_obj_get_float_maybe(o, re)) {
        *im = 0;
        return true;
    }
    if (qx_obj_is_type(o, &qx_type_complex)) {
        qx_obj_complex_get(o, re, im);
        return true;
    }
    return false;
}
void qx_obj_get_complex(qx_obj_t o, qx_float_t* re, qx_float_t* im) {
    if (!qx_obj_get_complex_maybe(o, re, im)) {
        qx_raise_TypeError(nullptr);
    }
}

bool qx_obj_is_true(qx_obj_t o) {
    if (o == qx_const_false || o == qx_const_none) {
        return false;
    }
    if (o == qx_const_true) {
        return true;
    }
    // A result other than qx_const_true, null included, counts as false.
    return qx_unary_op(QX_UNARY_OP_BOOL, o) == qx_const_true;
}

namespace {
// Null means that t has no answer, which is not the same as unequal: the caller may then ask the
// other operand's type. The slot runs when y has type t itself or t is flagged to look at other
// types.
qx_obj_t try_equal(const qx_obj_type_t* t, qx_obj_t x, qx_obj_t y) {
    if (!QX_OBJ_TYPE_HAS_SLOT(t, binary_op) ||
        !((t->flags & QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE) || qx_obj_get_type(y) == t)) {
        return QX_OBJ_NULL;
    }
    return QX_OBJ_TYPE_GET_SLOT(t, binary_op)(QX_BINARY_OP_EQUAL, x, y);
}

}  // namespace

bool qx_obj_equal(qx_obj_t a, qx_obj_t b) { return qx_obj_equal_not_equal(QX_BINARY_OP_EQUAL, a, b) == qx_const_true; }

qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t a, qx_obj_t b) {
    bool want = op == QX_BINARY_OP_EQUAL;
    // An object equals itself unless its type is flagged non-reflexive, the exception NaN needs. A
    // small int skips the flag test, as its own value settles the matter.
    if (a == b && (qx_obj_is_small_int(a) || !(qx_obj_get_type(a)->flags & QX_TYPE_FLAG_EQ_NOT_REFLEXIVE))) {
        return qx_obj_new_bool(want);
    }
    // The value sits in the word, so two different small-int words are two different numbers: 3
    // and 4 give False for == and True for !=.
    if (qx_obj_is_small_int(a) && qx_obj_is_small_int(b)) {
        return qx_obj_new_bool(!want);
    }
    qx_obj_t r = qx_obj_is_small_int(a) ? QX_OBJ_NULL : try_equal(qx_obj_get_type(a), a, b);
    if (r == QX_OBJ_NULL) {
        // The operands are swapped here, so for 1 == 1.0 the float type would be asked with 1.0 on
        // the left.
        r = try_equal(qx_obj_get_type(b), b, a);
    }
    if (r == QX_OBJ_NULL) {
        // No type answered, so identity decides: for two distinct objects the inner test is false,
        // which gives False for == and True for !=.
        return qx_obj_new_bool((a == b) == want);
    }
    return want ? r : qx_obj_new_bool(r != qx_const_true);
}


// ---- printing, iteration and errno names, which these tests do not reach

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(o), print)(print, o, kind);
}
qx_obj_t qx_getiter(qx_obj_t, qx_obj_iter_buf_t*) {
    qx_raise_TypeError(nullptr);
}
qx_obj_t qx_iternext(qx_obj_t) {
    return QX_OBJ_NULL;
}
const char* qx_common_errno_to_str(qx_obj_t, char*, size_t) {
    return nullptr;
}

// ---- what the containers that interpreter start makes call; never reached here

constinit const qx_obj_fun_builtin_fixed_t qx_op_getitem_obj = {{&qx_type_fun_builtin_2}, {}};
constinit const qx_obj_fun_builtin_fixed_t qx_op_setitem_obj = {{&qx_type_fun_builtin_3}, {}};
constinit const qx_obj_fun_builtin_fixed_t qx_op_delitem_obj = {{&qx_type_fun_builtin_2}, {}};
qx_obj_t qx_call_function_0(qx_obj_t) {
    qx_raise_TypeError(nullptr);
}
qx_obj_t qx_call_function_1(qx_obj_t, qx_obj_t) {
    qx_raise_TypeError(nullptr);
}
qx_obj_t qx_call_method_n_kw(size_t, size_t, const qx_obj_t*) {
    qx_raise_TypeError(nullptr);
}
size_t qx_get_index(const qx_obj_type_t*, size_t, qx_obj_t, bool) {
    qx_raise_TypeError(nullptr);
}
void qx_obj_get_array(qx_obj_t, size_t*, qx_obj_t**) {
    qx_raise_TypeError(nullptr);
}
qx_obj_t qx_obj_subscr(qx_obj_t, qx_obj_t, qx_obj_t) {
    qx_raise_TypeError(nullptr);
}
qx_obj_t qx_obj_len_maybe(qx_obj_t) {
    return QX_OBJ_NULL;
}
// An exact match counts; base types are not walked.
bool qx_obj_is_subclass_fast(const qx_obj_type_t* type, const qx_obj_type_t* base) {
    return type == base;
}
qx_obj_t qx_obj_cast_to_native_base(qx_obj_t o, const qx_obj_type_t* native_type) {
    return qx_obj_get_type(o) == native_type ? o : QX_OBJ_NULL;
}
