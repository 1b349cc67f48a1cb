/*
 * Compiling and running source text in given namespaces: the globals and
 * locals dicts are switched for the run and restored on every way out.
 */
#pragma once

#include "py/lexer.h"
#include "py/obj.h"
#include "py/parse.h"

struct qx_obj_dict_t;

// With globals: runs the compiled module function and answers its result;
// without: answers the function. The lexer is always consumed.
qx_obj_t qx_parse_compile_execute(qx_lexer_t* lex, qx_parse_input_kind_t input_kind, qx_obj_dict_t* globals,
                                  qx_obj_dict_t* locals);
