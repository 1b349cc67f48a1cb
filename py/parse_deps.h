/*
 * The runtime entry points that the readers, lexer and parser call and whose
 * owners' headers do not exist yet: exceptions, operators, number parsing,
 * str/bytes/tuple construction, module attributes and pending events.
 *
 * Each block names the header that will own it; when that header lands, its
 * block here is replaced by the include, and this file goes once empty.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/raise.h"

struct qx_lexer_t;

// py/objexcept.h
extern const qx_obj_type_t qx_type_SyntaxError;
extern const qx_obj_type_t qx_type_IndentationError;
qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg);
void qx_obj_exception_add_traceback(qx_obj_t self_in, qstr file, size_t line, qstr block);

// py/runtime.h
[[noreturn]] void qx_raise_NotImplementedError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_OSError(int errno_);
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg);
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);
void qx_load_method_maybe(qx_obj_t base, qstr attr, qx_obj_t* dest);
qx_obj_t qx_module_get_builtin(qstr module_name, bool extensible);
void qx_event_handle_nowait();

// py/parsenum.h
qx_obj_t qx_parse_num_integer(const char* str, size_t len, int base, qx_lexer_t* lex);
qx_obj_t qx_parse_num_decimal(const char* str, size_t len, bool allow_imag, bool force_complex, qx_lexer_t* lex);

// py/objstr.h, py/objtuple.h
qx_obj_t qx_obj_new_str(const char* data, size_t len);
qx_obj_t qx_obj_new_bytes(const uint8_t* data, size_t len);
qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items);
