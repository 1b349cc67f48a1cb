/*
 * Stand-ins for the layers the number types call that are not in this tree
 * yet: the operator dispatch (its fallback order, with the small-int fast
 * path left to the int type's own slot, which must agree with it), the
 * object conversions, minimal str/bytes/tuple objects, the exception raise
 * helpers (a raise records its type and formatted text and unwinds to the
 * test) and the heap's collector hook.
 */
#include <cstdarg>
#include <cstring>
#include <string>

#include "num_fixture.h"
#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objcomplex.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objnum_deps.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/vstr.h"

// Operators enter at qx_unary_op or qx_binary_op, which turn a single or left-hand bool into a
// small int, pick the type slot to call and read a null result as a refusal. Equality takes its
// own route through qx_obj_equal_not_equal, where types that give no answer are compared by word.
// A raise ends in raise_vlist or raise_text: both fill the one last_exc record and leave by
// nlr_jump, so the code after a raise does not run. A test reads that record through stub_last_exc
// before the next raise overwrites it.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_str, QX_QSTR_str, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytes, QX_QSTR_bytes, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_tuple, QX_QSTR_tuple, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_list, QX_QSTR_list, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_dict, QX_QSTR_dict, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTR_classmethod, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_TypeError, QX_QSTR_TypeError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_ValueError, QX_QSTR_ValueError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_OverflowError, QX_QSTR_OverflowError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_ZeroDivisionError, QX_QSTR_ZeroDivisionError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NotImplementedError, QX_QSTR_NotImplementedError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_MemoryError, QX_QSTR_MemoryError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_RuntimeError, QX_QSTR_RuntimeError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_IndexError, QX_QSTR_IndexError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_SyntaxError, QX_QSTR_SyntaxError, 0);

// ---- raising

namespace {
// There is a single record with static storage, so it outlives the stack frames that nlr_jump
// abandons; a second raise overwrites the first.
stub_exc_t last_exc;

// Formats through qx_vcprintf into a growing string, then copies the text into the fixed array of
// last_exc. A null fmt is allowed and leaves the text empty.
[[noreturn]] void raise_vlist(const qx_obj_type_t* type, qx_rom_error_text_t fmt, va_list ap) {
    std::string text;
    qx_print_t p{&text, [](void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }};
    if (fmt != nullptr) {
        qx_vcprintf(&p, fmt, ap);
    }
    last_exc.base.type = type;
    // Printing through %s keeps a percent sign in the finished text from being read as a format
    // again; a text too long for the array is cut and still terminated.
    snprintf(last_exc.text, sizeof last_exc.text, "%s", text.c_str());
    nlr_jump(&last_exc);
}

// Messages of the layers stood in for, which are not in the firmware's corpus yet.
[[noreturn]] void raise_text(const qx_obj_type_t* type, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    last_exc.base.type = type;
    vsnprintf(last_exc.text, sizeof last_exc.text, fmt, ap);
    va_end(ap);
    nlr_jump(&last_exc);
}
}  // namespace

void qx_raise_msg_vlist(const qx_obj_type_t* type, qx_rom_error_text_t fmt, va_list ap) { raise_vlist(type, fmt, ap); }
void qx_raise_msg_varg(const qx_obj_type_t* type, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    raise_vlist(type, fmt, ap);
}
void qx_raise_msg(const qx_obj_type_t* type, qx_rom_error_text_t msg) { qx_raise_msg_varg(type, msg); }
// Each function needs a body of its own because va_start works only inside the function that
// received the arguments. The macro takes the type object by name and adds the & itself.
#define STUB_VARG(name, type)                 \
    void name(qx_rom_error_text_t fmt, ...) { \
        va_list ap;                           \
        va_start(ap, fmt);                    \
        raise_vlist(&type, fmt, ap);          \
    }
STUB_VARG(qx_raise_TypeError_varg, qx_type_TypeError)
STUB_VARG(qx_raise_ValueError_varg, qx_type_ValueError)
STUB_VARG(qx_raise_IndexError_varg, qx_type_IndexError)
STUB_VARG(qx_raise_NotImplementedError_varg, qx_type_NotImplementedError)
STUB_VARG(qx_raise_RuntimeError_varg, qx_type_RuntimeError)
void qx_raise_TypeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_TypeError, msg); }
void qx_raise_ValueError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_ValueError, msg); }
void qx_raise_RuntimeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_RuntimeError, msg); }
void qx_raise_NotImplementedError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_NotImplementedError, msg); }
void qx_raise_ZeroDivisionError() { raise_text(&qx_type_ZeroDivisionError, "division by zero"); }
void qx_raise_TypeError_int_conversion(qx_const_obj_t arg) {
    raise_text(&qx_type_TypeError, "can't convert %s to int", qx_obj_get_type_str(arg));
}
void qx_raise_recursion_depth() { raise_text(&qx_type_RuntimeError, "maximum recursion depth exceeded"); }
// Records the type and hands back the shared record without jumping or formatting; the message
// arguments are ignored.
qx_obj_t qx_obj_new_exception_msg_varg(const qx_obj_type_t* type, qx_rom_error_text_t, ...) {
    last_exc.base.type = type;
    return &last_exc;
}
void qx_obj_exception_add_traceback(qx_obj_t, qstr, size_t, qstr) {}

const stub_exc_t* stub_last_exc() { return &last_exc; }

// ---- what the collector and the supervisor's hooks call

void qx_load_method_maybe(qx_obj_t, qstr, qx_obj_t*) {}
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) { return qx_const_none; }
bool qx_hal_is_interrupted() { return false; }
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char*, size_t) {}};

// ---- str, bytes and tuples, as far as the number types look at them

namespace {
// data is a borrowed pointer: new_str_of makes no copy, so the characters must live at least as
// long as the object does.
struct stub_str_t {
    qx_obj_base_t base;
    size_t hash;
    size_t len;
    const char* data;
};

qx_obj_t new_str_of(const qx_obj_type_t* type, const char* data, size_t len) {
    auto* o = qx_obj_malloc<stub_str_t>(type);
    o->len = len;
    o->data = data;
    return o;
}
}  // namespace

// The std::string may be gone before the object is used, so its characters are first copied to the
// interpreter heap. Embedded zero bytes survive because the length is kept apart; an empty string
// still asks for one byte.
qx_obj_t stub_new_str(const qx_obj_type_t* type, const std::string& s) {
    char* copy = m_new<char>(s.size() + 1);
    memcpy(copy, s.data(), s.size());
    return new_str_of(type, copy, s.size());
}

// Takes over the vstr's buffer without copying, so the vstr must not free or reuse it afterwards.
qx_obj_t qx_obj_new_bytes_from_vstr(vstr_t* vstr) { return new_str_of(&qx_type_bytes, vstr->buf, vstr->len); }

const char* qx_obj_str_get_data(qx_obj_t o, size_t* len) {
    // An interned string is not a stub_str_t, so it has to be told apart before the cast below.
    if (qx_obj_is_qstr(o)) {
        return reinterpret_cast<const char*>(qstr_data(QX_OBJ_QSTR_VALUE(o), len));
    }
    if (qx_obj_is_type(o, &qx_type_str) || qx_obj_is_type(o, &qx_type_bytes)) {
        auto* s = static_cast<stub_str_t*>(o);
        *len = s->len;
        return s->data;
    }
    raise_text(&qx_type_TypeError, "can't convert '%s' object to str implicitly", qx_obj_get_type_str(o));
}

bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    if (qx_obj_is_qstr(o) || qx_obj_is_type(o, &qx_type_str) || qx_obj_is_type(o, &qx_type_bytes)) {
        size_t len;
        info->buf = const_cast<char*>(qx_obj_str_get_data(o, &len));
        info->len = len;
        info->typecode = 'B';
        return true;
    }
    if (flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) {
        raise_text(&qx_type_TypeError, "object with buffer protocol required");
    }
    return false;
}
void qx_get_buffer_raise(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    qx_get_buffer(o, info, flags | QX_BUFFER_RAISE_IF_UNSUPPORTED);
}

// Header and items share one block: for n = 2 it is sizeof(stub_tuple_t) plus two object words.
// The items are copied, so the caller's array may be a temporary.
qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items) {
    auto* t = static_cast<stub_tuple_t*>(m_malloc(sizeof(stub_tuple_t) + n * sizeof(qx_obj_t)));
    t->base.type = &qx_type_tuple;
    t->len = n;
    memcpy(t->items, items, n * sizeof(qx_obj_t));
    return t;
}

// ---- conversions of the object layer

bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* v) {
    if (o == qx_const_false || o == qx_const_true) {
        *v = o == qx_const_true;
    } else if (qx_obj_is_int(o)) {
        *v = qx_obj_int_get_checked(o);
    } else {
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
// A small int is converted straight from its word, while a larger int object goes through
// qx_obj_int_as_float_impl. On a false return *f is untouched.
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
        raise_text(&qx_type_TypeError, "can't convert %s to float", qx_obj_get_type_str(o));
    }
    return f;
}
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
        raise_text(&qx_type_TypeError, "can't convert %s to complex", qx_obj_get_type_str(o));
    }
}

bool qx_obj_is_true(qx_obj_t o) {
    if (o == qx_const_false || o == qx_const_none) {
        return false;
    }
    if (o == qx_const_true) {
        return true;
    }
    return qx_unary_op(QX_UNARY_OP_BOOL, o) == qx_const_true;
}

// ---- operator dispatch

namespace {
// Other objects pass through unchanged, so it can be applied to an operand of unknown type.
qx_obj_t bool_as_int(qx_obj_t o) {
    return o == qx_const_false || o == qx_const_true ? QX_OBJ_NEW_SMALL_INT(o == qx_const_true) : o;
}

qx_obj_t small_int_unary(qx_unary_op_t op, qx_obj_t o) {
    qx_int_t v = QX_OBJ_SMALL_INT_VALUE(o);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(v != 0);
        case QX_UNARY_OP_INVERT:
            return QX_OBJ_NEW_SMALL_INT(~v);
        case QX_UNARY_OP_NEGATIVE:
            // Negating may leave the small range, as the lowest small int has no small positive
            // counterpart, so the result goes through qx_obj_new_int. ~v stays in range (5 gives
            // -6) and can be packed directly.
            return qx_obj_new_int(-v);
        case QX_UNARY_OP_ABS:
            return qx_obj_new_int(v < 0 ? -v : v);
        default:
            return o;
    }
}

// Null covers two cases, a type without the slot and a slot that declines, and qx_binary_op treats
// them alike.
qx_obj_t slot_binary(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    const qx_obj_type_t* t = qx_obj_get_type(lhs);
    return QX_OBJ_TYPE_HAS_SLOT(t, binary_op) ? QX_OBJ_TYPE_GET_SLOT(t, binary_op)(op, lhs, rhs) : QX_OBJ_NULL;
}

qx_obj_t try_equal(const qx_obj_type_t* t, qx_obj_t x, qx_obj_t y) {
    if (!QX_OBJ_TYPE_HAS_SLOT(t, binary_op) ||
        !((t->flags & QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE) || qx_obj_get_type(y) == t)) {
        return QX_OBJ_NULL;
    }
    return QX_OBJ_TYPE_GET_SLOT(t, binary_op)(QX_BINARY_OP_EQUAL, x, y);
}

[[noreturn]] void unsupported(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    (void)op;
    raise_text(&qx_type_TypeError, "unsupported types for : '%s', '%s'", qx_obj_get_type_str(lhs),
               qx_obj_get_type_str(rhs));
}
}  // namespace

bool qx_obj_equal(qx_obj_t a, qx_obj_t b) { return qx_obj_equal_not_equal(QX_BINARY_OP_EQUAL, a, b) == qx_const_true; }

qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t a, qx_obj_t b) {
    bool want = op == QX_BINARY_OP_EQUAL;
    if (a == b && (qx_obj_is_small_int(a) || !(qx_obj_get_type(a)->flags & QX_TYPE_FLAG_EQ_NOT_REFLEXIVE))) {
        return qx_obj_new_bool(want);
    }
    if (qx_obj_is_small_int(a) && qx_obj_is_small_int(b)) {
        return qx_obj_new_bool(!want);
    }
    // A small int on the left is not asked; the right operand's type gets the question instead,
    // with the operands swapped. For 1 == 2.0 the float type is tried with 2.0 first.
    qx_obj_t r = qx_obj_is_small_int(a) ? QX_OBJ_NULL : try_equal(qx_obj_get_type(a), a, b);
    if (r == QX_OBJ_NULL) {
        r = try_equal(qx_obj_get_type(b), b, a);
    }
    // Both sides have refused, so the words are compared and equality still yields a bool where
    // another operator would raise TypeError.
    if (r == QX_OBJ_NULL) {
        return qx_obj_new_bool((a == b) == want);
    }
    // The slots are asked for EQUAL even when the operator is !=, so the answer is turned round
    // here: True becomes False.
    return want ? r : qx_obj_new_bool(r != qx_const_true);
}

qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t o) {
    if (op == QX_UNARY_OP_NOT) {
        // "not" is built on qx_obj_is_true, which comes back here with QX_UNARY_OP_BOOL for
        // anything but None and the bools.
        return qx_obj_new_bool(!qx_obj_is_true(o));
    }
    o = bool_as_int(o);
    if (qx_obj_is_small_int(o)) {
        return small_int_unary(op, o);
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    qx_obj_t r = QX_OBJ_TYPE_HAS_SLOT(t, unary_op) ? QX_OBJ_TYPE_GET_SLOT(t, unary_op)(op, o) : QX_OBJ_NULL;
    // For the three _MAYBE operations null is a legal answer meaning that the object has no such
    // conversion, so it is handed back instead of raising.
    if (r != QX_OBJ_NULL || op == QX_UNARY_OP_INT_MAYBE || op == QX_UNARY_OP_FLOAT_MAYBE ||
        op == QX_UNARY_OP_COMPLEX_MAYBE) {
        return r;
    }
    raise_text(&qx_type_TypeError, "unsupported type for : '%s'", qx_obj_get_type_str(o));
}

qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op == QX_BINARY_OP_EQUAL || op == QX_BINARY_OP_NOT_EQUAL) {
        return qx_obj_equal_not_equal(op, lhs, rhs);
    }
    lhs = bool_as_int(lhs);
    qx_obj_t r = QX_OBJ_NULL;
    // The left value is widened first and the float routine called directly: 2 + 0.5 runs as 2.0 +
    // 0.5, without asking the int type's slot.
    if (qx_obj_is_small_int(lhs) && qx_obj_is_float(rhs)) {
        r = qx_obj_float_binary_op(op, static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(lhs)), rhs);
    } else if (qx_obj_is_small_int(lhs) && qx_obj_is_type(rhs, &qx_type_complex)) {
        r = qx_obj_complex_binary_op(op, rhs, static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(lhs)), 0);
    } else {
        r = slot_binary(op, lhs, rhs);
        // An in-place operator that the type declines is retried as its plain form, found by a
        // fixed offset in the enum.
        if (r == QX_OBJ_NULL && op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
            r = slot_binary(static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN), lhs, rhs);
        } else if (r == QX_OBJ_NULL && op >= QX_BINARY_OP_OR && op <= QX_BINARY_OP_POWER) {
            // The right operand's type gets its turn here: lhs - rhs becomes a reverse subtract,
            // with the operands swapped so that the slot of rhs is the one called.
            r = slot_binary(static_cast<qx_binary_op_t>(op + QX_BINARY_OP_PLAIN_TO_REVERSE), rhs, lhs);
        }
    }
    if (r == QX_OBJ_NULL) {
        unsupported(op, lhs, rhs);
    }
    return r;
}
