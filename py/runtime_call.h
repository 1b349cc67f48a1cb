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

// The same two in line, for the paths every Python-level call takes (the
// interpreter's call instructions, closures, bound methods).
[[noreturn]] void qx_raise_not_callable(const qx_obj_type_t* type);
inline qx_obj_t qx_call_function_n_kw_inline(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    const qx_obj_type_t* type = qx_obj_get_type(fun);
    if (!QX_OBJ_TYPE_HAS_SLOT(type, call)) {
        qx_raise_not_callable(type);
    }
    return QX_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
}
inline qx_obj_t qx_call_method_n_kw_inline(size_t n_args, size_t n_kw, const qx_obj_t* args) {
    size_t with_self = args[1] == QX_OBJ_NULL ? 0 : 1;
    return qx_call_function_n_kw_inline(args[0], n_args + with_self, n_kw, args + 2 - with_self);
}

// args: function, self (when have_self), the positional values, the keyword
// pairs (a null name marks a ** mapping), then a small int whose bit i asks
// for positional value i to be unpacked. n_args_n_kw: n_args | n_kw << 8.
qx_obj_t qx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qx_obj_t* args);

// fun(arg) inside a handler: an exception is printed on the console, with its
// traceback, and the answer is null.
qx_obj_t qx_call_function_1_protected(qx_obj_t fun, qx_obj_t arg);
