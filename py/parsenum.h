/*
 * Number text to values: the cores behind int(), float(), complex(), number
 * literals, json and the settings file. They take bytes and give plain values
 * or a syntax verdict; building int, float and complex objects and raising
 * (ValueError, or SyntaxError at a lexer position) is the object layer's part.
 *
 * Floats are single precision throughout. Decimal digits accumulate in a
 * 32-bit mantissa (at most ten reach it) that is rounded to a float once and
 * then scaled by the power of ten, so parsing costs no big arithmetic.
 */
#pragma once

#include <cstddef>
#include <cstdint>

enum class qx_parse_int_kind { SMALL, BIG, SYNTAX_ERROR };

struct qx_parse_int_result_t {
    qx_parse_int_kind kind;
    // SYNTAX_ERROR: the base to name in the message.
    unsigned base;
    bool neg;
    // SMALL: the value with its sign applied; it fits the small-int range.
    intptr_t value;
    // BIG: the digit run (underscores included) to convert in this base.
    const char *digits;
    size_t digits_len;
};

// Consumes a base prefix ("0x", "0o", "0b") that fits *base and settles a
// base of 0: the prefix decides, a leading 0 leaves 1 (only zeros may
// follow), anything else gives 10. Returns the prefix length.
size_t qx_parse_num_base(const char *str, size_t len, unsigned *base);

// The whole text must be one integer: whitespace, an optional sign, digits
// with underscores, whitespace. base is 0 or 2..36 (checked by the caller).
qx_parse_int_result_t qx_parse_num_integer_text(const char *str, size_t len, unsigned base);

// Reads a decimal number (no sign, no inf or nan) into *out. Returns the
// position after it, which is str itself when nothing was read, or null when
// the text is malformed (an exponent with no digits, or a point or exponent
// with no mantissa digit).
const char *qx_parse_float_internal(const char *str, size_t len, float *out);

// num x 10^dec_exp in single precision.
float qx_decimal_exp(int dec_exp, float num);

struct qx_parse_decimal_result_t {
    bool ok;
    bool is_complex;
    float real;
    float imag;
};

// The whole text as a float, or with allow_imag a number ending in j, or
// with force_complex a complex number "a+bj"; not ok on a syntax error.
qx_parse_decimal_result_t qx_parse_num_decimal_text(const char *str, size_t len, bool allow_imag, bool force_complex);
