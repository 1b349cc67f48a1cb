/*
 * The complex type: two single-precision parts in a heap object. The
 * magnitude is computed as hypot does and the quotient by scaling with the
 * divisor's larger part (Smith's method), so neither overflows while the
 * true result is finite: abs(1e20+0j) is 1e20.
 */
#include "py/objcomplex.h"

#include <cmath>

#include "py/argcheck.h"
#include "py/formatfloat.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/parsenum_obj.h"
#include "py/print.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr size_t FORMAT_BUF = 33;  // the float printer's buffer

// Intermediate values travel by value in this pair, so divide and power allocate nothing; a heap
// object is made only when the result goes through new_from.
struct parts_t {
    qx_float_t re;
    qx_float_t im;
};

qx_obj_t new_from(parts_t p) {
    return qx_obj_new_complex(p.re, p.im);
}

bool is_complex(qx_const_obj_t o) {
    return qx_obj_is_type(o, &qx_type_complex);
}

// The object must already be known to be a complex: the read behind it casts without checking the
// type.
parts_t parts_of(qx_obj_t o) {
    parts_t p;
    qx_obj_complex_get(o, &p.re, &p.im);
    return p;
}

// Each branch divides by one part of b or by a sum scaled with the ratio of its parts, so b.re *
// b.re + b.im * b.im is never formed.
parts_t divide(parts_t a, parts_t b) {
    if (b.im == 0) {
        if (b.re == 0) {
            qx_raise_msg(&qx_type_ZeroDivisionError, QX_ERROR_TEXT("complex divide by zero"));
        }
        return {a.re / b.re, a.im / b.re};
    }
    if (b.re == 0) {
        return {a.im / b.im, -a.re / b.im};
    }
    // Dividing the smaller part by the larger keeps r within -1 to 1. For (1+2j) / (3+4j) the
    // second form applies: r = 0.75, d = 4 + 3 * 0.75 = 6.25, giving 2.75 / 6.25 = 0.44 and 0.5 /
    // 6.25 = 0.08.
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        qx_float_t r = b.im / b.re;
        qx_float_t d = b.re + b.im * r;
        return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
    }
    qx_float_t r = b.re / b.im;
    qx_float_t d = b.im + b.re * r;
    return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

// Works in polar form: a is exp(ln + t*j), so the exponent is multiplied by b and split into a
// magnitude exp(x) and an angle y. For 1j ** 2, ln is 0 and t is pi/2, so x = 0, y = pi and the
// result is -1 with a rounding residue in the imaginary part.
parts_t power(parts_t a, parts_t b) {
    qx_float_t abs_a = std::hypot(a.re, a.im);
    // Zero has no logarithm, so it is settled here: to the power 0 it gives 1, to a positive real
    // power 0, and a negative or non-real exponent raises.
    if (abs_a == 0) {
        if (b.im == 0 && b.re >= 0) {
            return {b.re == 0 ? 1.0f : 0.0f, 0};
        }
        qx_raise_msg(&qx_type_ZeroDivisionError, QX_ERROR_TEXT("0.0 to a complex power"));
    }
    qx_float_t ln = std::log(abs_a);
    qx_float_t t = std::atan2(a.im, a.re);
    qx_float_t x = b.re * ln - b.im * t;
    qx_float_t y = b.re * t + b.im * ln;
    qx_float_t r = std::exp(x);
    return {r * std::cos(y), r * std::sin(y)};
}

qx_obj_t complex_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(0, 2, false));
    if (n_args == 0) {
        return qx_obj_new_complex(0, 0);
    }
    qx_obj_t a = args[0];
    if (n_args == 1) {
        // Text is parsed, also from a class derived from str, before any __complex__.
        qx_obj_t text = qx_obj_native_value(a);
        if (qx_obj_is_qstr(text) || qx_obj_get_type(text) == &qx_type_str) {
            size_t len;
            const char* s = qx_obj_str_get_data(text, &len);
            return qx_parse_num_decimal(s, len, true, true, nullptr);
        }
        // The same object can be handed back because no operation here changes a complex after it
        // is made.
        if (is_complex(a)) {
            return a;
        }
        parts_t p;
        qx_obj_get_complex(a, &p.re, &p.im);
        return new_from(p);
    }
    // With two arguments the result is a + b * 1j, and text is not parsed.
    parts_t p = is_complex(a) ? parts_of(a) : parts_t{qx_obj_get_float(a), 0};
    qx_obj_t b = args[1];
    // Multiplying b by 1j turns its imaginary part into a negative real one: complex(1, 2+3j) is
    // (1 - 3) + 2j, that is -2+2j.
    if (is_complex(b)) {
        parts_t q = parts_of(b);
        return qx_obj_new_complex(p.re - q.im, p.im + q.re);
    }
    return qx_obj_new_complex(p.re, p.im + qx_obj_get_float(b));
}

void print_part(const qx_print_t* print, qx_float_t f, char sign) {
    char buf[FORMAT_BUF];
    int n = qx_format_float(buf, sizeof buf, 'g', QX_FLOAT_REPR_PREC, f, sign);
    print->print_strn(print->data, buf, static_cast<size_t>(n));
}

void complex_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    parts_t p = parts_of(o);
    // A zero real part of either sign is left out along with the parentheses, so 2j prints as 2j
    // and 1+2j as (1+2j).
    if (p.re == 0) {
        print_part(print, p.im, '\0');
        qx_print_str(print, "j");
        return;
    }
    qx_print_str(print, "(");
    print_part(print, p.re, '\0');
    // The '+' asks for an explicit sign, which is what separates the two parts.
    print_part(print, p.im, '+');
    qx_print_str(print, "j)");
}

// Answers loads only: a dest[0] already filled on entry is left alone, and an unknown name leaves
// it null.
void complex_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;
    }
    parts_t p = parts_of(self_in);
    if (attr == QX_QSTR_real) {
        dest[0] = qx_obj_new_float(p.re);
    } else if (attr == QX_QSTR_imag) {
        dest[0] = qx_obj_new_float(p.im);
    }
}

qx_obj_t complex_unary_op(qx_unary_op_t op, qx_obj_t o) {
    parts_t p = parts_of(o);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(p.re != 0 || p.im != 0);
        case QX_UNARY_OP_HASH:
            // The float hashes are small-int objects, so they are unwrapped before the XOR and the
            // result wrapped again. XOR ignores order: 1+2j and 2+1j share a hash.
            return QX_OBJ_NEW_SMALL_INT(QX_OBJ_SMALL_INT_VALUE(qx_obj_float_hash(p.re)) ^
                                        QX_OBJ_SMALL_INT_VALUE(qx_obj_float_hash(p.im)));
        case QX_UNARY_OP_POSITIVE:
            return o;
        case QX_UNARY_OP_NEGATIVE:
            return qx_obj_new_complex(-p.re, -p.im);
        case QX_UNARY_OP_ABS:
            return qx_obj_new_float(std::hypot(p.re, p.im));
        default:
            return QX_OBJ_NULL;
    }
}

qx_obj_t complex_binary_op(qx_binary_op_t op, qx_obj_t lhs_in, qx_obj_t rhs_in) {
    parts_t p = parts_of(lhs_in);
    return qx_obj_complex_binary_op(op, rhs_in, p.re, p.im);
}

}  // namespace

qx_obj_t qx_obj_new_complex(qx_float_t real, qx_float_t imag) {
    auto* o = qx_obj_malloc<qx_obj_complex_t>(&qx_type_complex);
    o->real = real;
    o->imag = imag;
    return o;
}

void qx_obj_complex_get(qx_obj_t self_in, qx_float_t* real, qx_float_t* imag) {
    const auto* o = static_cast<const qx_obj_complex_t*>(self_in);
    *real = o->real;
    *imag = o->imag;
}

// The left operand comes as two plain floats, so a caller holding a real number needs no complex
// object for it. Null means that this type has no answer for the operator or the right operand.
qx_obj_t qx_obj_complex_binary_op(qx_binary_op_t op, qx_obj_t rhs_in, qx_float_t lhs_real, qx_float_t lhs_imag) {
    parts_t b;
    if (!qx_obj_get_complex_maybe(rhs_in, &b.re, &b.im)) {
        return QX_OBJ_NULL;
    }
    // In-place operators become their plain forms, so a += b yields a new object. The single
    // offset relies on both groups of operator codes keeping the same order.
    if (op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
        op = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN);
    }
    parts_t a{lhs_real, lhs_imag};
    switch (op) {
        case QX_BINARY_OP_EQUAL:
            return qx_obj_new_bool(a.re == b.re && a.im == b.im);
        case QX_BINARY_OP_ADD:
            return qx_obj_new_complex(a.re + b.re, a.im + b.im);
        case QX_BINARY_OP_SUBTRACT:
            return qx_obj_new_complex(a.re - b.re, a.im - b.im);
        case QX_BINARY_OP_MULTIPLY:
            return qx_obj_new_complex(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re);
        case QX_BINARY_OP_TRUE_DIVIDE:
            return new_from(divide(a, b));
        case QX_BINARY_OP_FLOOR_DIVIDE:
            // No return follows because the raise does not come back; otherwise control would run
            // on into the power case.
            qx_raise_TypeError(QX_ERROR_TEXT("can't truncate-divide a complex number"));
        case QX_BINARY_OP_POWER:
            return new_from(power(a, b));
        default:
            return QX_OBJ_NULL;
    }
}

// A NaN part makes a value unequal to itself, so equality may not be assumed from identity; the
// second flag lets 1+0j be compared with numbers of other types.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_complex, QX_QSTR_complex,
                         QX_TYPE_FLAG_EQ_NOT_REFLEXIVE | QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE,
                         QX_SLOT(make_new, complex_make_new), QX_SLOT(print, complex_print),
                         QX_SLOT(unary_op, complex_unary_op), QX_SLOT(binary_op, complex_binary_op),
                         QX_SLOT(attr, complex_attr));
