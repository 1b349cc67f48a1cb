/*
 * Calls of every form. An argument array holds the positional values, then
 * name/value pairs for keywords (names are interned-string words). A call
 * through a method pair puts the pair in front of the arguments; the self in
 * it, when not null, becomes one more positional argument.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

qx_obj_t qx_call_function_0(qx_obj_t fun);
qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t arg);
qx_obj_t qx_call_function_2(qx_obj_t fun, qx_obj_t arg1, qx_obj_t arg2);
qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args);
qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args);

// args: function, self (when have_self), the positional values, the keyword
// pairs (a null name marks a ** mapping), then a small int whose bit i asks
// for positional value i to be unpacked. n_args_n_kw: n_args | n_kw << 8.
qx_obj_t qx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qx_obj_t* args);

// fun(arg) inside a handler: an exception is printed on the console, with its
// traceback, and the answer is null.
qx_obj_t qx_call_function_1_protected(qx_obj_t fun, qx_obj_t arg);
