/*
 * Stand-ins for the layers the strings call that are not in this tree yet:
 * the generic object operations (conversions, equality, truth, index rule,
 * buffers, arrays, length, printing), iteration, the built-in function types
 * and their calls, and the hooks of the collector and the supervisor. They
 * follow the runtime's rules closely enough for these tests.
 */
#include <cstdlib>
#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objcomplex.h"
#include "py/objdeps.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objpolyiter.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/translate/translate.h"

namespace {
// Answers the object operations that the string code calls, mostly by passing them to a slot of
// the object's type and otherwise by a small fixed rule. Booleans count as the ints 0 and 1 in
// both operators and conversions, and the conversions build on each other: complex falls back to
// float and float to int. Calls go through two handlers, one for a fixed argument count and one
// for a packed signature. Some operations the tests do not expect to reach abort, so a wrong turn
// ends the run rather than yielding an invented answer.
void bool_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_str(print, o == qx_const_true ? "True" : "False");
}
qx_obj_t bool_unary_op(qx_unary_op_t op, qx_obj_t o) {
    return qx_unary_op(op, QX_OBJ_NEW_SMALL_INT(o == qx_const_true));
}
// Just lhs is converted, to 1 or 0; rhs goes on unchanged to the operator of small ints.
qx_obj_t bool_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    return qx_binary_op(op, QX_OBJ_NEW_SMALL_INT(lhs == qx_const_true), rhs);
}
void none_print(const qx_print_t* print, qx_obj_t, qx_print_kind_t) {
    qx_print_str(print, "None");
}

// The argument count is taken from the type of self, and it also picks which function pointer is
// called. For a method, args[0] is the receiver, so a method with one argument of its own belongs
// to the two-argument type. Keywords are refused.
qx_obj_t fun_fixed_call(qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* f = static_cast<const qx_obj_fun_builtin_fixed_t*>(self);
    const qx_obj_type_t* t = qx_obj_get_type(self);
    size_t want = t == &qx_type_fun_builtin_1 ? 1 : t == &qx_type_fun_builtin_2 ? 2 : 3;
    if (n_args != want || n_kw != 0) {
        qx_raise_TypeError(nullptr);
    }
    return want == 1 ? f->fun._1(args[0]) : want == 2 ? f->fun._2(args[0], args[1]) : f->fun._3(args[0], args[1], args[2]);
}

qx_obj_t fun_var_call(qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* f = static_cast<const qx_obj_fun_builtin_var_t*>(self);
    qx_arg_check_num_sig(n_args, n_kw, f->sig);
    // The lowest bit of sig marks a function that takes keywords; without it the call has no map
    // to pass.
    if ((f->sig & 1) == 0) {
        return f->fun.var(n_args, args);
    }
    qx_map_t kw;
    qx_map_init(&kw, n_kw);
    // Keywords follow the positional arguments as key, value pairs: with n_args 1, the first key
    // is args[1] and its value args[2]. A repeated key finds its existing entry, so the last value
    // wins.
    for (size_t i = 0; i < n_kw; ++i) {
        qx_map_lookup(&kw, args[n_args + 2 * i], QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = args[n_args + 2 * i + 1];
    }
    return f->fun.kw(n_args, args, &kw);
}
}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE, QX_SLOT(print, bool_print),
                         QX_SLOT(unary_op, bool_unary_op), QX_SLOT(binary_op, bool_binary_op));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0, QX_SLOT(print, none_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_0, QX_QSTR_function, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTR_function, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_2, QX_QSTR_function, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_3, QX_QSTR_function, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTR_function, 0, QX_SLOT(call, fun_var_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTR_classmethod, 0);
// These three objects carry a type but an empty function member, so they can be referred to and
// compared but must not be called.
constinit const qx_obj_fun_builtin_fixed_t qx_op_getitem_obj = {{&qx_type_fun_builtin_2}, {}};
constinit const qx_obj_fun_builtin_fixed_t qx_op_setitem_obj = {{&qx_type_fun_builtin_3}, {}};
constinit const qx_obj_fun_builtin_fixed_t qx_op_delitem_obj = {{&qx_type_fun_builtin_2}, {}};

// Hooks of the collector and the supervisor.
void qx_load_method_maybe(qx_obj_t, qstr, qx_obj_t* dest) {
    // Two null words mean that no such method was found.
    dest[0] = dest[1] = QX_OBJ_NULL;
}
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) { return qx_const_none; }
bool qx_hal_is_interrupted() { return false; }
// Swallows whatever is printed to standard output; text that a test wants to see goes through a
// printer of its own.
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char*, size_t) {}};
const char* qx_common_errno_to_str(qx_obj_t, char*, size_t) { return nullptr; }
void reset_into_safe_mode(safe_mode_t) { abort(); }
qx_obj_t qx_call_method_n_kw(size_t, size_t, const qx_obj_t*) { abort(); }
qx_obj_t qx_call_function_0(qx_obj_t) { abort(); }
qx_obj_t qx_call_function_1(qx_obj_t, qx_obj_t) { abort(); }

// The object layer.
bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* v) {
    // True and False are matched by identity, before the int test, and give 1 and 0.
    if (o == qx_const_false || o == qx_const_true) {
        *v = o == qx_const_true;
    } else if (qx_obj_is_int(o)) {
        *v = qx_obj_int_get_checked(o);
    } else {
        // v is left unwritten here, so a caller must look at the result before using it.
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
    qx_int_t i;
    if (qx_obj_is_float(o)) {
        *f = qx_obj_float_get(o);
    } else if (qx_obj_get_int_maybe(o, &i)) {
        *f = static_cast<qx_float_t>(i);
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
// The imaginary part is 0 for each accepted object, and the real part follows the float rule, so
// the int 3 gives 3 and 0. im is written even when the conversion fails.
bool qx_obj_get_complex_maybe(qx_obj_t o, qx_float_t* re, qx_float_t* im) {
    *im = 0;
    return qx_obj_get_float_maybe(o, re);
}
void qx_obj_get_complex(qx_obj_t o, qx_float_t* re, qx_float_t* im) {
    if (!qx_obj_get_complex_maybe(o, re, im)) {
        qx_raise_TypeError(nullptr);
    }
}
bool qx_obj_is_true(qx_obj_t o) {
    // The constants are settled by identity; other objects are asked through the BOOL operator,
    // and just the true object itself counts as a yes.
    if (o == qx_const_false || o == qx_const_none) {
        return false;
    }
    return o == qx_const_true || qx_unary_op(QX_UNARY_OP_BOOL, o) == qx_const_true;
}
qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t a, qx_obj_t b) {
    // Identity settles the matter first, so an object equals itself without its type being asked.
    bool eq = a == b;
    if (!eq && qx_obj_is_str_or_bytes(a) && qx_obj_is_str_or_bytes(b)) {
        // The types must match as well as the contents, so 'a' and b'a' are unequal.
        eq = qx_obj_get_type(a) == qx_obj_get_type(b) && qx_obj_str_equal(a, b);
    } else if (!eq && !qx_obj_is_small_int(a) && QX_OBJ_TYPE_HAS_SLOT(qx_obj_get_type(a), binary_op)) {
        // The operator of a alone is asked, and an answer other than the true object, such as null
        // for an unsupported pair, counts as unequal.
        eq = QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(a), binary_op)(QX_BINARY_OP_EQUAL, a, b) == qx_const_true;
    }
    // Serves both operators: for an equal pair, the not-equal operator compares true with false
    // and yields False.
    return qx_obj_new_bool(eq == (op == QX_BINARY_OP_EQUAL));
}
bool qx_obj_equal(qx_obj_t a, qx_obj_t b) { return qx_obj_equal_not_equal(QX_BINARY_OP_EQUAL, a, b) == qx_const_true; }

size_t qx_get_index(const qx_obj_type_t* type, size_t len, qx_obj_t index, bool is_slice) {
    qx_int_t i = qx_obj_get_int(index);
    // Negative indices count from the end: with len 3, -1 becomes 2.
    if (i < 0) {
        i += static_cast<qx_int_t>(len);
    }
    if (is_slice) {
        // Slice bounds are clamped instead of refused: with len 3, -5 becomes -2 and then 0, and 7
        // becomes 3. The sign is tested before the cast, which would turn a negative value into a
        // huge one.
        return i < 0 ? 0 : static_cast<size_t>(i) > len ? len : static_cast<size_t>(i);
    }
    if (i < 0 || static_cast<size_t>(i) >= len) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("%q index out of range"), static_cast<qstr>(type->name));
    }
    return static_cast<size_t>(i);
}
bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    // The slot sees just the access bits and answers 0 for success; the raise flag is dealt with
    // here.
    if (QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & QX_BUFFER_RW) == 0) {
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
void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    if (qx_obj_is_type(o, &qx_type_list)) {
        qx_obj_list_get(o, len, items);
    } else if (qx_obj_is_tuple_like(o)) {
        qx_obj_tuple_get(o, len, items);
    } else {
        qx_raise_TypeError(nullptr);
    }
}
qx_obj_t qx_obj_len_maybe(qx_obj_t o) {
    // QX_OBJ_NULL tells the caller that no length is on offer, without raising.
    if (qx_obj_is_small_int(o) || qx_obj_is_qstr(o) || !QX_OBJ_TYPE_HAS_SLOT(qx_obj_get_type(o), unary_op)) {
        return QX_OBJ_NULL;
    }
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(o), unary_op)(QX_UNARY_OP_LEN, o);
}
qx_obj_t qx_obj_subscr(qx_obj_t base, qx_obj_t index, qx_obj_t value) {
    // The type of base must have a subscr slot, as this is not checked. value selects the
    // operation; QX_OBJ_SENTINEL asks for a load.
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(base), subscr)(base, index, value);
}
// There is no inheritance here: a type counts as a subclass of itself alone, and the cast below
// likewise wants the exact type.
bool qx_obj_is_subclass_fast(const qx_obj_type_t* type, const qx_obj_type_t* base) { return type == base; }
qx_obj_t qx_obj_cast_to_native_base(qx_obj_t o, const qx_obj_type_t* native_type) {
    return qx_obj_is_type(o, native_type) ? o : QX_OBJ_NULL;
}
void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, print)) {
        QX_OBJ_TYPE_GET_SLOT(t, print)(print, o, kind);
    } else {
        qx_printf(print, "<%q>", static_cast<qstr>(t->name));
    }
}

// Iteration over the types these tests make: each lends its iterator the caller's buffer.
qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* buf) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, iter)) {
        qx_raise_TypeError(nullptr);
    }
    // slot_index counts from one, hence the -1; the check above has made sure that the slot
    // exists.
    return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1].getiter(o, buf);
}
qx_obj_t qx_iternext(qx_obj_t it) {
    // The argument must be an iterator laid out with its own iternext member, as the cast is
    // unchecked. QX_OBJ_NULL ends the iteration.
    return static_cast<qx_obj_polymorph_iter_t*>(it)->iternext(it);
}
