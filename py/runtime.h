/*
 * The runtime's face: interpreter start, the operator dispatchers with their
 * small-int fast paths, the operator-name tables, the pending-exception slot,
 * and the raise helpers beyond the core's own set (py/raise.h). Each raise
 * helper builds the exception object and jumps to the innermost handler, so
 * none returns.
 */
#pragma once

#include <cstdarg>
#include <cstdint>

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

// Interpreter start and end.
void qx_init();
void qx_deinit();

// Operators.
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg);
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);
// Python's floor division and modulo on machine ints; the divisor is never 0.
qx_int_t qx_small_int_floor_divide(qx_int_t num, qx_int_t denom);
qx_int_t qx_small_int_modulo(qx_int_t dividend, qx_int_t divisor);

// Special-method names by operator (interned-string numbers; 0 where there is none).
extern const uint8_t qx_unary_op_method_name[QX_UNARY_OP_NUM_RUNTIME];
extern const uint8_t qx_binary_op_method_name[QX_BINARY_OP_NOT_IN];

// The pending exception: other contexts only schedule; the interpreter's
// thread takes it (and alone touches the exception's traceback).
enum qx_handle_pending_behaviour_t {
    QX_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 0,
    QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    QX_HANDLE_PENDING_CALLBACKS_ONLY = 2,
};
struct k_sem;
extern k_sem qx_interrupt_sem;  // given whenever a keyboard interrupt is scheduled
void qx_sched_init();
void qx_sched_keyboard_interrupt();
void qx_handle_pending(qx_handle_pending_behaviour_t behaviour);
void qx_event_handle_nowait();
void qx_event_wait_indefinite();
void qx_event_wait_ms(qx_uint_t ms);
