/*
 * The interfaces of neighbouring layers that attribute access, calls,
 * iteration, classes, modules and streams call: operators, tuples and ints,
 * exception queries and printing, str and bytes construction (function and
 * bound-method objects come from their own headers). They are declared here
 * under the names those layers use, until their own headers are in this tree;
 * nothing here is implemented by the files that include it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/objboundmeth.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/vstr.h"

// The built-in next, which streams answer for __next__.
extern const qx_obj_fun_builtin_var_t qx_builtin_next_obj;

// Runtime operators.
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg);
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);

// Tuples and ints.
struct qx_obj_tuple_t;
extern const qx_obj_tuple_t qx_const_empty_tuple_obj;
qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items);
void qx_obj_tuple_get(qx_obj_t self_in, size_t* len, qx_obj_t** items);
qx_obj_t qx_obj_new_int(qx_int_t value);
qx_obj_t qx_obj_new_int_from_ll(long long value);

// Exceptions.
extern const qx_obj_type_t qx_type_KeyError;
bool qx_obj_exception_match(qx_obj_t exc, const qx_obj_type_t* exc_type);
extern const qx_obj_type_t qx_type_BaseException;
extern const qx_obj_type_t qx_type_Exception;
extern const qx_obj_type_t qx_type_GeneratorExit;
extern const qx_obj_type_t qx_type_NameError;
extern const qx_obj_type_t qx_type_ImportError;
extern const qx_obj_type_t qx_type_UnicodeError;
bool qx_obj_is_exception_type(qx_obj_t self_in);
bool qx_obj_is_exception_instance(qx_obj_t self_in);
qx_obj_t qx_obj_exception_get_value(qx_obj_t self_in);
void qx_obj_print_exception(const qx_print_t* print, qx_obj_t exc);

// The builtins module, its class builder and the default importer.
struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_builtins;
extern const qx_obj_fun_builtin_var_t qx_builtin___build_class___obj;
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);

// str and bytes.
qx_obj_t qx_obj_new_str(const char* data, size_t len);
qx_obj_t qx_obj_new_bytes(const uint8_t* data, size_t len);
qx_obj_t qx_obj_new_str_from_vstr(vstr_t* vstr);
qx_obj_t qx_obj_new_bytes_from_vstr(vstr_t* vstr);
const char* qx_obj_str_get_data(qx_obj_t self_in, size_t* len);
qstr qx_obj_str_get_qstr(qx_obj_t self_in);
qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg);
bool qx_obj_is_native_exception_instance(qx_obj_t self_in);

// Instance special methods look operators up by these names (0: none).
extern const uint8_t qx_unary_op_method_name[];
extern const uint8_t qx_binary_op_method_name[];
