/*
 * The float type. Values live in the object word; every operation works on
 * the decoded single-precision value and encodes its result again, so each
 * result loses its two lowest mantissa bits exactly as storing it would.
 *
 * Hashing agrees with ints: a float with an integral value hashes as the
 * int of that value (the low 32 bits of its magnitude with the sign), so an
 * int and an equal float find the same dict entry at any size; other floats
 * hash as their truncation.
 */
#include "py/objfloat.h"

#include <cmath>
#include <cstring>

#include "py/argcheck.h"
#include "py/formatfloat.h"
#include "py/objcomplex.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/parsenum_obj.h"
#include "py/print.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// 2^31 is exact in single precision and is the first magnitude an int32_t cannot hold, so the hash
// casts directly only below it.
constexpr qx_float_t TWO_POW_31 = 2147483648.0f;

[[noreturn]] void zero_division() {
    qx_raise_ZeroDivisionError();
}

// The remainder of fmod made to take the divisor's sign.
qx_float_t python_modulo(qx_float_t x, qx_float_t y) {
    // fmod gives the dividend's sign, so a non-zero remainder of the wrong sign is moved by one
    // divisor: for -7 and 3, fmod gives -1 and the result is 2.
    qx_float_t mod = std::fmod(x, y);
    if (mod == 0) {
        // An exact division still carries a sign: -6 modulo 3 gives -0.0 from fmod and 0.0 here.
        return std::copysign(0.0f, y);
    }
    if (std::signbit(mod) != std::signbit(y)) {
        mod += y;
    }
    return mod;
}

qx_obj_t power(qx_float_t x, qx_float_t y, qx_obj_t rhs_in) {
    // An exponent of minus infinity is let through, because pow answers it with infinity.
    if (x == 0 && y < 0 && !std::isinf(y)) {
        zero_division();
    }
    // A negative base with a fractional exponent has no real result, so -4.0 ** 0.5 goes to the
    // complex type. NaN needs its own test since it differs from its own floor; infinities equal
    // theirs and stay with pow.
    if (x < 0 && !std::isnan(y) && y != std::floor(y)) {
        return qx_obj_complex_binary_op(QX_BINARY_OP_POWER, rhs_in, x, 0);
    }
    return qx_obj_new_float(std::pow(x, y));
}

qx_obj_t float_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(0, 1, false));
    if (n_args == 0) {
        return qx_obj_new_float(0);
    }
    qx_obj_t x = args[0];
    // A derived class's own __float__ comes first; the rest works on its native value.
    if (qx_obj_t as_float = qx_unary_op(QX_UNARY_OP_FLOAT_MAYBE, x)) {
        return as_float;
    }
    qx_buffer_info_t info;
    // An argument that offers a readable buffer is parsed as decimal text, before the numeric
    // conversions are tried.
    if (qx_get_buffer(x, &info, QX_BUFFER_READ)) {
        return qx_parse_num_decimal(static_cast<const char*>(info.buf), info.len, false, false, nullptr);
    }
    if (qx_obj_is_float(x)) {
        return x;
    }
    return qx_obj_new_float(qx_obj_get_float(x));
}

void float_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_float(print, qx_obj_float_get(o), 'g', QX_PF_FLAG_ALWAYS_DECIMAL, '\0', 0, QX_FLOAT_REPR_PREC);
}

qx_obj_t float_unary_op(qx_unary_op_t op, qx_obj_t o) {
    qx_float_t f = qx_obj_float_get(o);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(f != 0);
        case QX_UNARY_OP_HASH:
            return qx_obj_float_hash(f);
        case QX_UNARY_OP_POSITIVE:
            return o;
        case QX_UNARY_OP_NEGATIVE:
            return qx_obj_new_float(-f);
        case QX_UNARY_OP_ABS:
            // Testing the sign bit rather than f < 0 also turns -0.0 into 0.0.
            return std::signbit(f) ? qx_obj_new_float(-f) : o;
        default:
            return QX_OBJ_NULL;
    }
}

qx_obj_t float_binary_op(qx_binary_op_t op, qx_obj_t lhs_in, qx_obj_t rhs_in) {
    qx_float_t lhs = qx_obj_float_get(lhs_in);
    // A complex right operand takes over the operation, with the float passed as a real part and a
    // zero imaginary part.
    if (qx_obj_is_type(rhs_in, &qx_type_complex)) {
        return qx_obj_complex_binary_op(op, rhs_in, lhs, 0);
    }
    return qx_obj_float_binary_op(op, lhs, rhs_in);
}

}  // namespace

qx_obj_t qx_obj_float_hash(qx_float_t f) {
    uint32_t h;
    if (std::isnan(f)) {
        // NaN must be caught first: it compares unequal to its own truncation and would otherwise
        // reach the integer cast, which is undefined for it.
        h = 0;
    } else if (f != std::trunc(f) || std::fabs(f) < TWO_POW_31) {
        // The cast is in range, since a single-precision value with a fraction is below 2^23 in
        // magnitude. 2.5 gives 2.
        h = static_cast<uint32_t>(static_cast<int32_t>(f));
    } else if (std::isinf(f)) {
        // Infinities count as integral here, so they need fixed values before the branch that
        // takes the exponent apart.
        h = f > 0 ? INT32_MAX : static_cast<uint32_t>(INT32_MIN);
    } else {
        // f = mantissa * 2^shift with shift >= 8: the low 32 bits of the magnitude.
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        // Restores the leading one bit that the format leaves implicit.
        uint32_t mantissa = (bits & 0x007fffffu) | 0x00800000u;
        int shift = static_cast<int>((bits >> 23) & 0xff) - 150;
        // Shifting a 32-bit word by 32 or more is undefined, and such a value has no low bits left
        // anyway. For 6442450944.0 (1.5 * 2^32) the mantissa 0xC00000 shifted by 9 leaves
        // 0x80000000.
        h = shift >= 32 ? 0 : mantissa << shift;
        if (bits >> 31) {
            // Unsigned negation wraps modulo 2^32, matching the low word of the negative int.
            h = -h;
        }
    }
    return qx_obj_int_hash_of_word(h);
}

void qx_obj_float_divmod(qx_float_t* x, qx_float_t* y) {
    qx_float_t dividend = *x;
    qx_float_t divisor = *y;
    // The divisor must not be zero; qx_obj_float_binary_op checks that before calling. For -7 and
    // 2, mod is -1 and div -3, then the sign correction makes them 1 and -4, and -4 * 2 + 1 is -7
    // again.
    qx_float_t mod = std::fmod(dividend, divisor);
    qx_float_t div = (dividend - mod) / divisor;
    if (mod == 0) {
        mod = std::copysign(0.0f, divisor);
    } else if (std::signbit(mod) != std::signbit(divisor)) {
        mod += divisor;
        div -= 1;
    }
    qx_float_t floordiv;
    if (div == 0) {
        // Keeps the sign of a zero quotient: -0.0 divided by 2.0 stays -0.0.
        floordiv = std::copysign(0.0f, dividend / divisor);
    } else {
        floordiv = std::floor(div);
        // The division can round to just under the whole number it stands for; floor would then
        // lose one, so a fraction above one half is taken up again.
        if (div - floordiv > 0.5f) {
            floordiv += 1;
        }
    }
    *x = floordiv;
    *y = mod;
}

qx_obj_t qx_obj_float_binary_op(qx_binary_op_t op, qx_float_t lhs, qx_obj_t rhs_in) {
    qx_float_t rhs;
    if (!qx_obj_get_float_maybe(rhs_in, &rhs)) {
        return QX_OBJ_NULL;
    }
    // Floats are immutable, so an in-place operator is the plain one, reached by a constant offset
    // between the two ranges.
    if (op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
        op = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN);
    }
    bool zero = rhs == 0;
    switch (op) {
        case QX_BINARY_OP_ADD:
            return qx_obj_new_float(lhs + rhs);
        case QX_BINARY_OP_SUBTRACT:
            return qx_obj_new_float(lhs - rhs);
        case QX_BINARY_OP_MULTIPLY:
            return qx_obj_new_float(lhs * rhs);
        case QX_BINARY_OP_TRUE_DIVIDE:
            if (zero) {
                zero_division();
            }
            return qx_obj_new_float(lhs / rhs);
        case QX_BINARY_OP_MODULO:
            if (zero) {
                zero_division();
            }
            return qx_obj_new_float(python_modulo(lhs, rhs));
        case QX_BINARY_OP_FLOOR_DIVIDE:
        case QX_BINARY_OP_DIVMOD: {
            if (zero) {
                zero_division();
            }
            // Overwrites lhs with the quotient and rhs with the remainder, which the lines below
            // return.
            qx_obj_float_divmod(&lhs, &rhs);
            if (op == QX_BINARY_OP_FLOOR_DIVIDE) {
                return qx_obj_new_float(lhs);
            }
            qx_obj_t items[2] = {qx_obj_new_float(lhs), qx_obj_new_float(rhs)};
            return qx_obj_new_tuple(2, items);
        }
        case QX_BINARY_OP_POWER:
            return power(lhs, rhs, rhs_in);
        default:
            return qx_compare_values(op, lhs, rhs);
    }
}

qx_float_t uint64_to_float(uint32_t low, uint32_t high) {
    // high is widened before the shift, as a 32-bit shift by 32 is undefined; high 1 and low 0
    // give 4294967296.0.
    return static_cast<qx_float_t>(static_cast<uint64_t>(high) << 32 | low);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_float,
                         QX_TYPE_FLAG_PRINT_JSON | QX_TYPE_FLAG_EQ_NOT_REFLEXIVE | QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE,
                         QX_SLOT(make_new, float_make_new), QX_SLOT(print, float_print),
                         QX_SLOT(unary_op, float_unary_op), QX_SLOT(binary_op, float_binary_op));
