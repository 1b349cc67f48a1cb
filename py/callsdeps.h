/*
 * The interfaces of neighbouring layers that attribute access, calls,
 * iteration, classes, modules and streams call: bound methods, exception
 * queries and printing, str and bytes construction. They are declared here
 * under the names those layers use, until their own headers are in this tree;
 * nothing here is implemented by the files that include it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/objdeps.h"
#include "py/vstr.h"

// Bound methods.
qx_obj_t qx_obj_new_bound_meth(qx_obj_t meth, qx_obj_t self);

// Exceptions.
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

// A bound call: self and the arguments copied to the Python stack, self first.
qx_obj_t qx_call_method_self_n_kw(qx_obj_t meth, qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args);
