/*
 * Number text to objects: the text cores of py/parsenum.h wrapped into int,
 * float and complex objects, with their syntax errors raised as ValueError,
 * or as SyntaxError at the lexer's position when a lexer is given (number
 * literals in source code).
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct qx_lexer_t;

// base is 0 (the prefix decides) or 2..36.
qx_obj_t qx_parse_num_integer(const char* str, size_t len, int base, qx_lexer_t* lex);
qx_obj_t qx_parse_num_decimal(const char* str, size_t len, bool allow_imag, bool force_complex, qx_lexer_t* lex);
