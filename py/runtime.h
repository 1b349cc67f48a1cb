/*
 * The raise helpers beyond the core's own set (py/raise.h), and the exception
 * types they name. Each builds the exception object and jumps to the innermost
 * handler, so none returns.
 */
#pragma once

#include <cstdarg>

#include "py/obj.h"
#include "py/raise.h"

extern const qx_obj_type_t qx_type_AttributeError;
extern const qx_obj_type_t qx_type_NotImplementedError;
extern const qx_obj_type_t qx_type_ConnectionError;
extern const qx_obj_type_t qx_type_OSError;
extern const qx_obj_type_t qx_type_StopIteration;
extern const qx_obj_type_t qx_type_ZeroDivisionError;

[[noreturn]] void qx_raise_msg_vlist(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, va_list args);
[[noreturn]] void qx_raise_ValueError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_AttributeError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_IndexError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_NotImplementedError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_NotImplementedError_varg(qx_rom_error_text_t fmt, ...);
[[noreturn]] void qx_raise_RuntimeError_varg(qx_rom_error_text_t fmt, ...);
[[noreturn]] void qx_raise_ConnectionError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_OSError_msg(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_OSError(int errno_);
[[noreturn]] void qx_raise_OSError_errno_str(int errno_, qx_obj_t str);
[[noreturn]] void qx_raise_StopIteration(qx_obj_t arg);
[[noreturn]] void qx_raise_ZeroDivisionError();
