/*
 * The compiler: parse tree in, a function object for the module body out.
 *
 * The tree is always released, also when compilation raises. Compile errors
 * are SyntaxError (only the first one found is kept), with a traceback entry
 * naming the source, the line and the scope.
 */
#pragma once

#include "py/obj.h"
#include "py/parse.h"
#include "py/qstr.h"

qx_obj_t qx_compile(qx_parse_tree_t* parse_tree, qstr source_file, bool is_repl);
