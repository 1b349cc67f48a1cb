/*
 * Single-precision float to text for printing, repr and the % and format
 * conversions. The digits are not computed exactly: candidate texts of 6 up
 * to 9 significant digits are laid out and read back with the number parser,
 * and the first whose value matches is kept. A match ignores the two lowest
 * mantissa bits, which a float stored in an object word does not keep.
 */
#pragma once

#include <cstddef>

// Precision that selects the repr form: up to 9 significant digits,
// positional below 10^16.
constexpr int QX_FLOAT_REPR_PREC = 99;

// fmt: 'e', 'f' or 'g' (upper case for upper-case "E", "INF", "NAN"; any
// other letter means 'e'); prec < 0 means 6; sign: '+' or ' ' to show on
// non-negative values, or 0. buf_size is at least 19. Writes the text and a
// NUL; returns the length.
int qx_format_float(char *buf, size_t buf_size, char fmt, int prec, float f, char sign);
