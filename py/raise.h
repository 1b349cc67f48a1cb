/*
 * The raise functions that this layer calls. They are implemented with the
 * exceptions; each builds the exception object and jumps to the innermost
 * handler, so none returns. Messages are compressed texts written as
 * QX_ERROR_TEXT("...") (the message layer's macro).
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct compressed_string;
typedef const compressed_string* qx_rom_error_text_t;

extern const qx_obj_type_t qx_type_MemoryError;
extern const qx_obj_type_t qx_type_RuntimeError;
extern const qx_obj_type_t qx_type_TypeError;
extern const qx_obj_type_t qx_type_ValueError;
extern const qx_obj_type_t qx_type_IndexError;
extern const qx_obj_type_t qx_type_OverflowError;

[[noreturn]] void qx_raise_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_msg_varg(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, ...);
[[noreturn]] void qx_raise_type_arg(const qx_obj_type_t* exc_type, qx_obj_t arg);
[[noreturn]] void qx_raise_TypeError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_TypeError_varg(qx_rom_error_text_t fmt, ...);
[[noreturn]] void qx_raise_ValueError_varg(qx_rom_error_text_t fmt, ...);
[[noreturn]] void qx_raise_IndexError_varg(qx_rom_error_text_t fmt, ...);
[[noreturn]] void qx_raise_RuntimeError(qx_rom_error_text_t msg);
[[noreturn]] void qx_raise_TypeError_int_conversion(qx_const_obj_t arg);
[[noreturn]] void qx_raise_recursion_depth();
