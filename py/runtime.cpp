/*
 * The operator dispatchers and the interpreter's start.
 *
 * Small ints are handled inline; a result that leaves the 31-bit range
 * becomes a big int, and an operation whose intermediate overflows 32 bits
 * is redone by the int type on a big-int copy of the left operand. Everything
 * else asks the left operand's type, then (for in-place operators) the plain
 * form, then (for plain operators) the right operand's type with the reverse
 * form. Types that do not exist in a build are simply never reached.
 * qx_init needs a heap: it makes the module dicts and sys.path.
 */
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

// The number layers' entry points that the small-int paths hand over to.
qx_obj_t qx_obj_new_int_from_ll(long long value);
qx_obj_t qx_obj_float_binary_op(qx_binary_op_t op, qx_float_t lhs_val, qx_obj_t rhs);
// The right operand comes before the two parts of the left one.
qx_obj_t qx_obj_complex_binary_op(qx_binary_op_t op, qx_obj_t rhs, qx_float_t lhs_real, qx_float_t lhs_imag);
// Iteration, for membership tests that no type answers.
qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* iter_buf);
// A null result ends the iteration.
qx_obj_t qx_iternext(qx_obj_t o);

// Deliberately not defined and not constexpr: reaching it in op_name is a build error.
void qx_operator_name_not_in_static_pool();

namespace {

// The name tables store one byte per entry, so a name's number must not exceed 255. Being
// consteval, the check costs nothing at run time.
consteval uint8_t op_name(qstr q) {
    if (q > UINT8_MAX) {
        qx_operator_name_not_in_static_pool();  // not constexpr: a build error
    }
    return static_cast<uint8_t>(q);
}

}  // namespace

// Indexed by operator, so the entries must stay in the order of the enum. A zero marks an operator
// without a method name.
constinit const uint8_t qx_unary_op_method_name[QX_UNARY_OP_NUM_RUNTIME] = {
    op_name(QX_QSTR___pos__),  op_name(QX_QSTR___neg__),  op_name(QX_QSTR___invert__), 0,
    op_name(QX_QSTR___bool__), op_name(QX_QSTR___len__),  op_name(QX_QSTR___hash__),   op_name(QX_QSTR___abs__),
    op_name(QX_QSTR___int__),  op_name(QX_QSTR___float__), op_name(QX_QSTR___complex__), 0,
};

// Also in enum order, with the in-place, plain and reverse groups each listing the operators in
// the same sequence. That lets a fixed offset lead from one group to the next: __add__ is entry 27
// and __radd__ entry 42, and every other plain and reverse pair is also 15 apart. In the in-place
// group just __iadd__ and __isub__ have names.
constinit const uint8_t qx_binary_op_method_name[QX_BINARY_OP_NOT_IN] = {
    op_name(QX_QSTR___lt__), op_name(QX_QSTR___gt__), op_name(QX_QSTR___eq__), op_name(QX_QSTR___le__),
    op_name(QX_QSTR___ge__), op_name(QX_QSTR___ne__),
    0, 0, 0,  // in, is, exception match
    0, 0, 0, 0, 0, op_name(QX_QSTR___iadd__), op_name(QX_QSTR___isub__), 0, 0, 0, 0, 0, 0,
    op_name(QX_QSTR___or__), op_name(QX_QSTR___xor__), op_name(QX_QSTR___and__), op_name(QX_QSTR___lshift__),
    op_name(QX_QSTR___rshift__), op_name(QX_QSTR___add__), op_name(QX_QSTR___sub__), op_name(QX_QSTR___mul__),
    op_name(QX_QSTR___matmul__), op_name(QX_QSTR___floordiv__), op_name(QX_QSTR___truediv__),
    op_name(QX_QSTR___mod__), op_name(QX_QSTR___pow__),
    op_name(QX_QSTR___divmod__), op_name(QX_QSTR___contains__),
    op_name(QX_QSTR___ror__), op_name(QX_QSTR___rxor__), op_name(QX_QSTR___rand__), op_name(QX_QSTR___rlshift__),
    op_name(QX_QSTR___rrshift__), op_name(QX_QSTR___radd__), op_name(QX_QSTR___rsub__), op_name(QX_QSTR___rmul__),
    op_name(QX_QSTR___rmatmul__), op_name(QX_QSTR___rfloordiv__), op_name(QX_QSTR___rtruediv__),
    op_name(QX_QSTR___rmod__), op_name(QX_QSTR___rpow__),
};
// Missing initialisers would silently become zeros, so a change in the number of operators stops
// the build here until the table has been looked at.
static_assert(QX_BINARY_OP_NOT_IN == 50);

// C++ division truncates towards zero, while Python rounds down. For -7 and 2, q is -3 with a
// remainder, and the signs differ, so the answer is -4. denom must not be zero.
qx_int_t qx_small_int_floor_divide(qx_int_t num, qx_int_t denom) {
    qx_int_t q = num / denom;
    if ((num % denom != 0) && ((num < 0) != (denom < 0))) {
        --q;
    }
    return q;
}

// The result takes the divisor's sign: -7 and 2 leave -1, which becomes 1, and 7 and -2 leave 1,
// which becomes -1. This agrees with the floor division above, as -4 * 2 + 1 is -7. divisor must
// not be zero.
qx_int_t qx_small_int_modulo(qx_int_t dividend, qx_int_t divisor) {
    qx_int_t r = dividend % divisor;
    if (r != 0 && ((r < 0) != (divisor < 0))) {
        r += divisor;
    }
    return r;
}

namespace {

// The small-int answer meaning "no small-int rule for this operator".
const qx_obj_t UNSUPPORTED = QX_OBJ_SENTINEL;

// Picks the representation by value, so callers may pass any 64-bit result without checking its
// range.
qx_obj_t new_int(long long v) {
    return qx_small_int_fits(v) ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(v)) : qx_obj_new_int_from_ll(v);
}

bool fits_32(long long v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

[[noreturn]] void raise_negative_shift() {
    qx_raise_ValueError(QX_ERROR_TEXT("negative shift count"));
}

// a ** b for b > 0 by squaring, or null at the first 32-bit overflow.
qx_obj_t small_int_power(int32_t a, int32_t b) {
    // For 3 ** 5, ans becomes 3, x goes to 9 and then 81, and the last bit makes ans 243.
    int32_t ans = 1;
    int32_t x = a;
    for (;;) {
        if ((b & 1) != 0 && __builtin_mul_overflow(ans, x, &ans)) {
            return QX_OBJ_NULL;
        }
        b >>= 1;
        // Leaving before the next squaring matters: 50000 ** 1 is done here, although 50000 *
        // 50000 would overflow and needlessly send it to the big-int path.
        if (b == 0) {
            return new_int(ans);
        }
        if (__builtin_mul_overflow(x, x, &x)) {
            return QX_OBJ_NULL;
        }
    }
}

qx_obj_t small_int_shift(qx_binary_op_t op, qx_int_t a, qx_int_t b) {
    if (b < 0) {
        raise_negative_shift();
    }
    if (op == QX_BINARY_OP_RSHIFT) {
        // Shifting a 32-bit value by 32 or more is undefined in C++. A count of 31 already gives
        // the final answer, 0 or -1 by sign.
        return QX_OBJ_NEW_SMALL_INT(a >> QX_MIN(b, qx_int_t{31}));
    }
    // The limits are shifted down instead of the value up, so nothing can overflow during the
    // test; b is checked first to keep those shifts defined. For 1 << 30 the upper limit becomes
    // 0, so null is returned and the int type does the work. The product avoids shifting a
    // negative number left.
    if (b <= 31 && a >= (QX_SMALL_INT_MIN >> b) && a <= (QX_SMALL_INT_MAX >> b)) {
        return new_int(static_cast<long long>(a) * (1LL << b));
    }
    return QX_OBJ_NULL;
}

// Divisions by a non-zero b.
qx_obj_t small_int_divide(qx_binary_op_t op, qx_int_t a, qx_int_t b) {
    switch (op) {
        case QX_BINARY_OP_FLOOR_DIVIDE:
            // The smallest small int divided by -1 is one above the largest, so even a quotient
            // needs new_int.
            return new_int(qx_small_int_floor_divide(a, b));
        case QX_BINARY_OP_MODULO:
            return new_int(qx_small_int_modulo(a, b));
        case QX_BINARY_OP_TRUE_DIVIDE:
            // Both operands are converted before dividing, so 1 / 2 gives 0.5 and not 0.
            return qx_obj_new_float(static_cast<qx_float_t>(a) / static_cast<qx_float_t>(b));
        default: {
            // The remaining case is divmod: quotient first, then remainder.
            qx_obj_t pair[2] = {new_int(qx_small_int_floor_divide(a, b)), new_int(qx_small_int_modulo(a, b))};
            return qx_obj_new_tuple(2, pair);
        }
    }
}

bool is_inplace(qx_binary_op_t op) {
    return op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER;
}

// In-place operators map to plain ones by a fixed distance, which holds as long as both groups
// keep the same order. Other operators come back unchanged.
qx_binary_op_t plain_form(qx_binary_op_t op) {
    return is_inplace(op) ? static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN) : op;
}

// The result, null when the left operand must become a big int, or UNSUPPORTED;
// op is never an in-place form here.
qx_obj_t small_int_binary_op(qx_binary_op_t op, qx_int_t a, qx_int_t b, qx_obj_t rhs) {
    if (qx_obj_t r = qx_compare_values(op, a, b)) {
        return r;
    }
    switch (op) {
        case QX_BINARY_OP_OR:
            // Both operands are sign-extended from the small-int range, so or, xor and and cannot
            // leave it and need no range check.
            return QX_OBJ_NEW_SMALL_INT(a | b);
        case QX_BINARY_OP_XOR:
            return QX_OBJ_NEW_SMALL_INT(a ^ b);
        case QX_BINARY_OP_AND:
            return QX_OBJ_NEW_SMALL_INT(a & b);
        case QX_BINARY_OP_LSHIFT:
        case QX_BINARY_OP_RSHIFT:
            return small_int_shift(op, a, b);
        case QX_BINARY_OP_ADD:
            // One operand is widened first, so the sum is formed in 64 bits and cannot overflow.
            return new_int(static_cast<long long>(a) + b);
        case QX_BINARY_OP_SUBTRACT:
            return new_int(static_cast<long long>(a) - b);
        case QX_BINARY_OP_MULTIPLY: {
            long long p = static_cast<long long>(a) * b;
            // 40000 * 40000 fits 32 bits but not a small int, so new_int makes it a big int at
            // once; 100000 * 100000 does not fit 32 bits and returns null, to be redone by the int
            // type.
            return fits_32(p) ? new_int(p) : QX_OBJ_NULL;
        }
        case QX_BINARY_OP_FLOOR_DIVIDE:
        case QX_BINARY_OP_MODULO:
        case QX_BINARY_OP_TRUE_DIVIDE:
        case QX_BINARY_OP_DIVMOD:
            // Tested once for all four operators, before any C++ division, where a zero divisor
            // would be undefined.
            if (b == 0) {
                qx_raise_ZeroDivisionError();
            }
            return small_int_divide(op, a, b);
        case QX_BINARY_OP_POWER:
            // A negative exponent gives a fraction, as in 2 ** -1 == 0.5, so the float layer takes
            // over with the right operand still as an object.
            if (b < 0) {
                return qx_obj_float_binary_op(op, static_cast<qx_float_t>(a), rhs);
            }
            // Any base to the power 0 is 1, including 0 itself; small_int_power needs a positive
            // exponent, as its loop ends when the shifted exponent reaches zero.
            return b == 0 ? QX_OBJ_NEW_SMALL_INT(1) : small_int_power(a, b);
        default:
            return UNSUPPORTED;
    }
}

[[noreturn]] void raise_unsupported_types(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    // The name table ends before QX_BINARY_OP_NOT_IN, so operators from there on must not index it
    // and get the null name.
    qstr name = op < QX_BINARY_OP_NOT_IN ? qstr{qx_binary_op_method_name[op]} : qstr{QX_QSTRnull};
    qx_raise_TypeError_varg(QX_ERROR_TEXT("unsupported types for %q: '%q', '%q'"), name,
                            static_cast<qstr>(qx_obj_get_type(lhs)->name),
                            static_cast<qstr>(qx_obj_get_type(rhs)->name));
}

// Answers an except clause: rhs is one exception type or a tuple of them, and anything else raises
// TypeError. An empty tuple matches nothing.
qx_obj_t exception_match(qx_obj_t lhs, qx_obj_t rhs) {
    if (qx_obj_is_exception_type(rhs)) {
        return qx_obj_new_bool(qx_obj_exception_match(lhs, static_cast<const qx_obj_type_t*>(rhs)));
    }
    if (!qx_obj_is_type(rhs, &qx_type_tuple)) {
        raise_unsupported_types(QX_BINARY_OP_EXCEPTION_MATCH, lhs, rhs);
    }
    auto* types = static_cast<const qx_obj_tuple_t*>(rhs);
    for (size_t i = 0; i < types->len; ++i) {
        qx_obj_t item = types->items[i];
        // Items are checked as they are reached, so a wrong item after the matching one goes
        // unnoticed. A nested tuple is not an exception type and raises.
        if (!qx_obj_is_exception_type(item)) {
            raise_unsupported_types(QX_BINARY_OP_EXCEPTION_MATCH, lhs, item);
        }
        if (qx_obj_exception_match(lhs, static_cast<const qx_obj_type_t*>(item))) {
            return qx_const_true;
        }
    }
    return qx_const_false;
}

// Null stands both for a type without a binary_op slot and for a slot that declines, so callers
// simply try their next option.
qx_obj_t ask_type(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qx_binary_op_fun_t slot = QX_OBJ_TYPE_GET_SLOT_OR_NULL(qx_obj_get_type(lhs), binary_op);
    return slot == nullptr ? QX_OBJ_NULL : slot(op, lhs, rhs);
}

bool contains_by_iteration(qx_obj_t container, qx_obj_t value) {
    // The iterator may live in this stack buffer, so it must not be used after the function
    // returns.
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(container, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        if (qx_obj_equal(item, value)) {
            return true;
        }
    }
    return false;
}

qx_obj_t generic_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    // "x in c" is a question to the container: the operands swap places and the operator becomes
    // the containment form, so c's type is asked.
    if (op == QX_BINARY_OP_IN) {
        op = QX_BINARY_OP_CONTAINS;
        qx_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    if (qx_obj_t r = ask_type(op, lhs, rhs)) {
        return r;
    }
    // When the left type declines a += b, the same type is asked for a + b. From here on op is the
    // plain form, which a later error message will name.
    if (is_inplace(op)) {
        op = plain_form(op);
        if (qx_obj_t r = ask_type(op, lhs, rhs)) {
            return r;
        }
    }
    // Just the operators from or to power have a reverse form; divmod and the comparisons lie
    // outside this range.
    if (op >= QX_BINARY_OP_OR && op <= QX_BINARY_OP_POWER) {
        auto reverse = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_PLAIN_TO_REVERSE);
        // The operands are swapped as well: for 2 - x, the type of x gets the reverse subtraction
        // with x first and 2 second.
        if (qx_obj_t r = ask_type(reverse, rhs, lhs)) {
            return r;
        }
    }
    if (op <= QX_BINARY_OP_MORE_EQUAL) {
        // Comparisons have no reflected form: a right operand derived from a
        // native type (2 < I(5)) is compared as its native value.
        if (qx_obj_t native = qx_obj_native_value(rhs); native != rhs) {
            return qx_binary_op(op, lhs, native);
        }
    }
    // Reached when the container's type gave no answer of its own; the items are then compared one
    // by one.
    if (op == QX_BINARY_OP_CONTAINS) {
        return qx_obj_new_bool(contains_by_iteration(lhs, rhs));
    }
    raise_unsupported_types(op, lhs, rhs);
}

bool is_float_or_complex(qx_obj_t o) {
    return qx_obj_is_float(o) || qx_obj_is_type(o, &qx_type_complex);
}

qx_obj_t small_int_with_float(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    auto a = static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(lhs));
    // The int counts as a complex number with imaginary part 0 when the right side is complex.
    qx_obj_t r = qx_obj_is_float(rhs) ? qx_obj_float_binary_op(op, a, rhs) : qx_obj_complex_binary_op(op, rhs, a, 0);
    // A null answer is final here: it becomes a TypeError and does not go on to generic_binary_op.
    if (r == QX_OBJ_NULL) {
        raise_unsupported_types(op, lhs, rhs);
    }
    return r;
}

// The hash comes from the object's own word and not from its contents, so separate objects with
// equal contents may differ.
qx_obj_t identity_hash(qx_obj_t o) {
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(o)));
}

// The small-int rules; null for the operators a small int does not answer itself.
qx_obj_t small_int_unary_op(qx_unary_op_t op, qx_obj_t o) {
    qx_int_t v = QX_OBJ_SMALL_INT_VALUE(o);
    switch (op) {
        case QX_UNARY_OP_POSITIVE:
        case QX_UNARY_OP_HASH:
        case QX_UNARY_OP_INT_MAYBE:
            // A small int is its own positive, its own hash and its own int value, so the object
            // itself is returned.
            return o;
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(v != 0);
        case QX_UNARY_OP_INVERT:
            // ~v equals -v - 1, which maps the small-int range onto itself, so no range check is
            // needed.
            return QX_OBJ_NEW_SMALL_INT(~v);
        case QX_UNARY_OP_NEGATIVE:
            // Widened because the negation of the smallest small int does not fit a small int and
            // becomes a big int.
            return new_int(-static_cast<long long>(v));
        case QX_UNARY_OP_ABS:
            return v >= 0 ? o : new_int(-static_cast<long long>(v));
        default:
            return QX_OBJ_NULL;
    }
}

}  // namespace

qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg) {
    // The smallest small int is left out because its negation needs a big int; small_int_unary_op
    // handles it further down.
    if (op == QX_UNARY_OP_NEGATIVE && qx_obj_is_small_int(arg) && arg != QX_OBJ_NEW_SMALL_INT(QX_SMALL_INT_MIN)) {
        return QX_OBJ_NEW_SMALL_INT(-QX_OBJ_SMALL_INT_VALUE(arg));
    }
    // Settled by the truth test, so types are not asked for a "not" of their own.
    if (op == QX_UNARY_OP_NOT) {
        return qx_obj_new_bool(!qx_obj_is_true(arg));
    }
    if (qx_obj_is_small_int(arg)) {
        // Null means that the small int has no rule for this operator, and the type lookup below
        // goes on.
        if (qx_obj_t r = small_int_unary_op(op, arg)) {
            return r;
        }
    }
    if (op == QX_UNARY_OP_HASH && qx_obj_is_str_or_bytes(arg)) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_str_get_hash(arg)));
    }
    const qx_obj_type_t* type = qx_obj_get_type(arg);
    qx_unary_op_fun_t slot = QX_OBJ_TYPE_GET_SLOT_OR_NULL(type, unary_op);
    if (slot != nullptr) {
        if (qx_obj_t r = slot(op, arg)) {
            return r;
        }
    } else if (op == QX_UNARY_OP_HASH) {
        // Identity hashing applies just to types without a unary_op slot. A type that has a slot
        // but declines the hash ends in the TypeError below, which is how an object can be
        // unhashable.
        return identity_hash(arg);
    }
    switch (op) {
        case QX_UNARY_OP_BOOL:
            // An object whose type says nothing about truth counts as true.
            return qx_const_true;
        case QX_UNARY_OP_INT_MAYBE:
        case QX_UNARY_OP_FLOAT_MAYBE:
        case QX_UNARY_OP_COMPLEX_MAYBE:
            // For the "maybe" conversions null is a regular answer, so the caller has to test for
            // it.
            return QX_OBJ_NULL;
        default:
            qx_raise_TypeError_varg(QX_ERROR_TEXT("unsupported type for %q: '%s'"),
                                    static_cast<qstr>(qx_unary_op_method_name[op]), qx_obj_get_type_str(arg));
    }
}

qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    // Ordering two small ints is the commonest question: answered first.
    if (op <= QX_BINARY_OP_MORE_EQUAL && qx_obj_is_small_int(lhs) && qx_obj_is_small_int(rhs)) {
        return qx_compare_values(op, QX_OBJ_SMALL_INT_VALUE(lhs), QX_OBJ_SMALL_INT_VALUE(rhs));
    }
    // These operators are settled before the left operand's type gets its turn in
    // generic_binary_op.
    switch (op) {
        case QX_BINARY_OP_EQUAL:
        case QX_BINARY_OP_NOT_EQUAL:
            return qx_obj_equal_not_equal(op, lhs, rhs);
        case QX_BINARY_OP_IS:
            // Compares the object words, so two small ints of equal value are identical.
            return qx_obj_new_bool(lhs == rhs);
        case QX_BINARY_OP_EXCEPTION_MATCH:
            return exception_match(lhs, rhs);
        default:
            break;
    }
    // Float arithmetic: sum() and the other native callers come here.
    if (qx_obj_t r = qx_float_pair_op(op, lhs, rhs)) {
        return r;
    }
    if (qx_obj_is_small_int(lhs) && qx_obj_is_small_int(rhs)) {
        // Small ints cannot change in place, so a += b is computed as a + b.
        qx_binary_op_t plain = plain_form(op);
        qx_obj_t r = small_int_binary_op(plain, QX_OBJ_SMALL_INT_VALUE(lhs), QX_OBJ_SMALL_INT_VALUE(rhs), rhs);
        // Covers operators without a small-int rule, such as "1 in 2".
        if (r == UNSUPPORTED) {
            raise_unsupported_types(plain, lhs, rhs);
        }
        if (r != QX_OBJ_NULL) {
            return r;
        }
        // Null asked for a bigger left operand. Just that side is converted, since this is enough
        // to make generic_binary_op reach the int type, and op keeps its original form.
        lhs = qx_obj_new_int_from_ll(QX_OBJ_SMALL_INT_VALUE(lhs));
    } else if (qx_obj_is_small_int(lhs) && is_float_or_complex(rhs)) {
        return small_int_with_float(op, lhs, rhs);
    }
    return generic_binary_op(op, lhs, rhs);
}

// Builds the state that running code relies on. The interned strings come first, before the dicts
// that use them as keys, and __main__'s dict must exist before the module, the loaded-modules dict
// and the thread state can refer to it.
void qx_init() {
    qstr_init();
    qx_sched_init();
    // Both exception objects sit in the VM state itself and are set up in place, so delivering one
    // needs no new object.
    qx_obj_exception_initialize0(reinterpret_cast<qx_obj_exception_t*>(&QX_STATE_VM(qx_kbd_exception)),
                                 &qx_type_KeyboardInterrupt);
    qx_obj_exception_initialize0(reinterpret_cast<qx_obj_exception_t*>(&QX_STATE_VM(qx_reload_exception)),
                                 &qx_type_ReloadException);
    QX_STATE_VM(qx_optimise_value) = 0;
    QX_STATE_VM(qx_loaded_modules_dict) = static_cast<qx_obj_dict_t*>(qx_obj_new_dict(3));
    qx_obj_t main_globals = qx_obj_new_dict(1);
    qx_obj_dict_store(main_globals, QX_OBJ_NEW_QSTR(QX_QSTR___name__), QX_OBJ_NEW_QSTR(QX_QSTR___main__));
    QX_STATE_VM(dict_main) = static_cast<qx_obj_dict_t*>(main_globals);
    // The module, dict_main and the thread's locals and globals all share one dict, so a name
    // assigned at the top level is at once an attribute of __main__.
    qx_module___main__.globals = QX_STATE_VM(dict_main);
    qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_loaded_modules_dict)), QX_OBJ_NEW_QSTR(QX_QSTR___main__),
                      QX_OBJ_FROM_PTR(&qx_module___main__));
    QX_STATE_THREAD(dict_locals) = QX_STATE_VM(dict_main);
    QX_STATE_THREAD(dict_globals) = QX_STATE_VM(dict_main);
    QX_STATE_VM(qx_module_builtins_override_dict) = nullptr;
    qx_obj_t empty_path = QX_OBJ_NEW_QSTR(QX_QSTR_);
    // The path list starts with one entry and the argv list with none, hence the null item pointer
    // with a count of 0.
    QX_STATE_VM(sys_mutable)[0] = qx_obj_new_list(1, &empty_path);
    QX_STATE_VM(qx_sys_argv_obj) = qx_obj_new_list(0, nullptr);
}

// Leaves the state as it is; another qx_init replaces what the first one stored.
void qx_deinit() {}
