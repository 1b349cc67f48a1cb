/*
 * The math module over the single-precision float library. Every result is a
 * float object word, so a NaN result is always the one canonical NaN word.
 *
 * Domain errors follow two shared rules: a one-argument function fails when
 * it makes a NaN from a non-NaN or an infinity from a finite argument; a
 * two-argument one when it makes a NaN from two non-NaNs or an infinity from
 * two finite arguments. Functions with their own domain (sqrt, log) check it
 * first.
 */
#include <bit>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "extmod/modules.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

[[noreturn]] void math_error() {
    qx_raise_ValueError(QX_ERROR_TEXT("math domain error"));
}

// A NaN fails the comparison, so it counts as not finite, just as an infinity does.
bool is_finite(qx_float_t x) {
    return std::fabs(x) <= FLT_MAX;
}

// The argument is judged together with the result: exp(100) overflows to infinity from a finite
// value and is refused, while exp of infinity may return infinity. acos(2) makes a NaN from a
// number and is refused, while a NaN argument passes through.
qx_obj_t math_generic_1(qx_obj_t x_obj, qx_float_t (*f)(qx_float_t)) {
    qx_float_t x = qx_obj_get_float(x_obj);
    qx_float_t ans = f(x);
    if ((std::isnan(ans) && !std::isnan(x)) || (std::isinf(ans) && is_finite(x))) {
        math_error();
    }
    return qx_obj_new_float(ans);
}

qx_obj_t math_generic_2(qx_obj_t x_obj, qx_obj_t y_obj, qx_float_t (*f)(qx_float_t, qx_float_t)) {
    qx_float_t x = qx_obj_get_float(x_obj);
    qx_float_t y = qx_obj_get_float(y_obj);
    qx_float_t ans = f(x, y);
    // With finite arguments pow(0, -1) gives infinity and fmod(1, 0) gives NaN, so both raise.
    // Once either argument is a NaN, a NaN answer is accepted.
    if ((std::isnan(ans) && !std::isnan(x) && !std::isnan(y)) || (std::isinf(ans) && is_finite(x) && is_finite(y))) {
        math_error();
    }
    return qx_obj_new_float(ans);
}

// Defines both the wrapper and its function object, whose name, math_ plus the Python name plus
// _obj, is what the globals table refers to. The lambda captures nothing, so it converts to the
// plain function pointer that math_generic_1 takes.
#define MATH_FUN_1(py_name, c_name)                          \
    qx_obj_t math_##py_name(qx_obj_t x_obj) {                \
        return math_generic_1(x_obj, [](qx_float_t x) { return c_name(x); }); \
    }                                                        \
    QX_DEFINE_CONST_FUN_OBJ_1(math_##py_name##_obj, math_##py_name);

// The two-argument counterpart, going through math_generic_2 and its rule for pairs.
#define MATH_FUN_2(py_name, c_name)                                                         \
    qx_obj_t math_##py_name(qx_obj_t x_obj, qx_obj_t y_obj) {                               \
        return math_generic_2(x_obj, y_obj, [](qx_float_t x, qx_float_t y) { return c_name(x, y); }); \
    }                                                                                       \
    QX_DEFINE_CONST_FUN_OBJ_2(math_##py_name##_obj, math_##py_name);

MATH_FUN_1(exp, expf)
MATH_FUN_1(cos, cosf)
MATH_FUN_1(sin, sinf)
MATH_FUN_1(tan, tanf)
MATH_FUN_1(acos, acosf)
MATH_FUN_1(asin, asinf)
MATH_FUN_1(atan, atanf)
MATH_FUN_1(fabs, fabsf)
MATH_FUN_2(pow, powf)
MATH_FUN_2(atan2, atan2f)
MATH_FUN_2(fmod, fmodf)
MATH_FUN_2(copysign, copysignf)

qx_obj_t math_sqrt(qx_obj_t x_obj) {
    qx_float_t x = qx_obj_get_float(x_obj);
    // Tested before the call. A NaN compares false and goes on to give NaN, and negative zero is
    // not below zero, so it is accepted too.
    if (x < 0) {
        math_error();
    }
    return qx_obj_new_float(sqrtf(x));
}
QX_DEFINE_CONST_FUN_OBJ_1(math_sqrt_obj, math_sqrt);

// Shared by the value and the base of log. Zero is refused along with negatives, since its
// logarithm would be minus infinity; a NaN passes the comparison and stays a NaN.
qx_float_t log_of_positive(qx_obj_t x_obj) {
    qx_float_t x = qx_obj_get_float(x_obj);
    if (x <= 0) {
        math_error();
    }
    return logf(x);
}

qx_obj_t math_log(size_t n_args, const qx_obj_t* args) {
    // The value is checked before the base, so when both are bad the value's error is the one
    // raised.
    qx_float_t l = log_of_positive(args[0]);
    if (n_args == 1) {
        return qx_obj_new_float(l);
    }
    qx_float_t base = log_of_positive(args[1]);
    // A base of 1 has logarithm 0 and would divide by zero, so it gets its own exception instead
    // of a domain error.
    if (base == 0) {
        qx_raise_ZeroDivisionError();
    }
    // Change of base: log(8, 2) is about 2.0794 / 0.6931, that is 3 up to single-precision
    // rounding.
    return qx_obj_new_float(l / base);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

// These return ints and bypass the generic helpers. The C function rounds as a float and the
// conversion then makes the int, so -1.5 gives -1 from ceil, -2 from floor and -1 from trunc.
#define MATH_FUN_INT(py_name, c_name)                                       \
    qx_obj_t math_##py_name(qx_obj_t x_obj) {                               \
        return qx_obj_new_int_from_float(c_name(qx_obj_get_float(x_obj)));  \
    }                                                                       \
    QX_DEFINE_CONST_FUN_OBJ_1(math_##py_name##_obj, math_##py_name);

MATH_FUN_INT(ceil, ceilf)
MATH_FUN_INT(floor, floorf)
MATH_FUN_INT(trunc, truncf)

qx_obj_t pair(qx_obj_t a, qx_obj_t b) {
    qx_obj_t items[2] = {a, b};
    return qx_obj_new_tuple(2, items);
}

// Splits x so that x = mantissa * 2^exponent, with the mantissa's magnitude in [0.5, 1): 8 gives
// (0.5, 4). Zero gives (0.0, 0).
qx_obj_t math_frexp(qx_obj_t x_obj) {
    int exponent = 0;
    qx_float_t mantissa = frexpf(qx_obj_get_float(x_obj), &exponent);
    return pair(qx_obj_new_float(mantissa), QX_OBJ_NEW_SMALL_INT(exponent));
}
QX_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

qx_obj_t math_ldexp(qx_obj_t x_obj, qx_obj_t exp_obj) {
    // The inverse of frexp: ldexp(0.5, 4) gives 8.0.
    return qx_obj_new_float(ldexpf(qx_obj_get_float(x_obj), qx_obj_get_int(exp_obj)));
}
QX_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

qx_obj_t math_modf(qx_obj_t x_obj) {
    qx_float_t int_part = 0;
    qx_float_t frac_part = modff(qx_obj_get_float(x_obj), &int_part);
    // The fraction comes first, as in Python. Both parts keep the sign of x, so -3.25 gives
    // (-0.25, -3.0).
    return pair(qx_obj_new_float(frac_part), qx_obj_new_float(int_part));
}
QX_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

qx_obj_t math_isfinite(qx_obj_t x_obj) {
    return qx_obj_new_bool(is_finite(qx_obj_get_float(x_obj)));
}
QX_DEFINE_CONST_FUN_OBJ_1(math_isfinite_obj, math_isfinite);

qx_obj_t math_isinf(qx_obj_t x_obj) {
    // Only an infinity of either sign exceeds FLT_MAX in magnitude; a NaN compares false.
    return qx_obj_new_bool(std::fabs(qx_obj_get_float(x_obj)) > FLT_MAX);
}
QX_DEFINE_CONST_FUN_OBJ_1(math_isinf_obj, math_isinf);

qx_obj_t math_isnan(qx_obj_t x_obj) {
    qx_float_t x = qx_obj_get_float(x_obj);
    // NaN is the one value that differs from itself. This relies on the compiler keeping IEEE
    // comparisons, which fast-math options would give up.
    return qx_obj_new_bool(x != x);
}
QX_DEFINE_CONST_FUN_OBJ_1(math_isnan_obj, math_isnan);

qx_obj_t math_degrees(qx_obj_t x_obj) {
    // The factor is 180 / pi in single precision, so an argument of 1 gives about 57.2958.
    return qx_obj_new_float(qx_obj_get_float(x_obj) * 57.295776f);
}
QX_DEFINE_CONST_FUN_OBJ_1(math_degrees_obj, math_degrees);

qx_obj_t math_radians(qx_obj_t x_obj) {
    // The factor is pi / 180, so 180 gives about 3.14159.
    return qx_obj_new_float(qx_obj_get_float(x_obj) * 0.017453292f);
}
QX_DEFINE_CONST_FUN_OBJ_1(math_radians_obj, math_radians);

// Encodes a float as an object word at compile time, which lets e and pi sit in the constant table
// with no object allocated for them. It uses the same word format as run-time floats, so the two
// must change together.
constexpr qx_rom_obj_t rom_float(float f) {
    return qx_rom_obj_t{uintptr_t{qx_float_bits_to_word(std::bit_cast<uint32_t>(f))}};
}

// Names are spelled out: the interned-string generator finds them in the text.
const qx_rom_map_elem_t math_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_math)},
    {QX_ROM_QSTR(QX_QSTR_e), rom_float(std::numbers::e_v<float>)},
    {QX_ROM_QSTR(QX_QSTR_pi), rom_float(std::numbers::pi_v<float>)},
    {QX_ROM_QSTR(QX_QSTR_sqrt), QX_ROM_PTR(&math_sqrt_obj)},
    {QX_ROM_QSTR(QX_QSTR_pow), QX_ROM_PTR(&math_pow_obj)},
    {QX_ROM_QSTR(QX_QSTR_exp), QX_ROM_PTR(&math_exp_obj)},
    {QX_ROM_QSTR(QX_QSTR_log), QX_ROM_PTR(&math_log_obj)},
    {QX_ROM_QSTR(QX_QSTR_cos), QX_ROM_PTR(&math_cos_obj)},
    {QX_ROM_QSTR(QX_QSTR_sin), QX_ROM_PTR(&math_sin_obj)},
    {QX_ROM_QSTR(QX_QSTR_tan), QX_ROM_PTR(&math_tan_obj)},
    {QX_ROM_QSTR(QX_QSTR_acos), QX_ROM_PTR(&math_acos_obj)},
    {QX_ROM_QSTR(QX_QSTR_asin), QX_ROM_PTR(&math_asin_obj)},
    {QX_ROM_QSTR(QX_QSTR_atan), QX_ROM_PTR(&math_atan_obj)},
    {QX_ROM_QSTR(QX_QSTR_atan2), QX_ROM_PTR(&math_atan2_obj)},
    {QX_ROM_QSTR(QX_QSTR_ceil), QX_ROM_PTR(&math_ceil_obj)},
    {QX_ROM_QSTR(QX_QSTR_copysign), QX_ROM_PTR(&math_copysign_obj)},
    {QX_ROM_QSTR(QX_QSTR_fabs), QX_ROM_PTR(&math_fabs_obj)},
    {QX_ROM_QSTR(QX_QSTR_floor), QX_ROM_PTR(&math_floor_obj)},
    {QX_ROM_QSTR(QX_QSTR_fmod), QX_ROM_PTR(&math_fmod_obj)},
    {QX_ROM_QSTR(QX_QSTR_frexp), QX_ROM_PTR(&math_frexp_obj)},
    {QX_ROM_QSTR(QX_QSTR_ldexp), QX_ROM_PTR(&math_ldexp_obj)},
    {QX_ROM_QSTR(QX_QSTR_modf), QX_ROM_PTR(&math_modf_obj)},
    {QX_ROM_QSTR(QX_QSTR_isfinite), QX_ROM_PTR(&math_isfinite_obj)},
    {QX_ROM_QSTR(QX_QSTR_isinf), QX_ROM_PTR(&math_isinf_obj)},
    {QX_ROM_QSTR(QX_QSTR_isnan), QX_ROM_PTR(&math_isnan_obj)},
    {QX_ROM_QSTR(QX_QSTR_trunc), QX_ROM_PTR(&math_trunc_obj)},
    {QX_ROM_QSTR(QX_QSTR_radians), QX_ROM_PTR(&math_radians_obj)},
    {QX_ROM_QSTR(QX_QSTR_degrees), QX_ROM_PTR(&math_degrees_obj)},
};
QX_DEFINE_CONST_DICT(math_globals, math_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_math, math_globals);
