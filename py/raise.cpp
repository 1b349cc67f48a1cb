/*
 * The raise helpers: each builds its exception (which never fails for lack of
 * memory, see objexcept) and jumps to the innermost handler.
 */
#include <cstdarg>

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

// Turns a C++ call into a Python exception: a constructor is picked by the shape of the arguments,
// and the new object goes to nlr_raise, which does not return. Fixed messages pass through
// qx_raise_msg and formatted ones through qx_raise_msg_vlist; the macro-made functions bind one
// exception type to either path. Because control leaves by a jump, a caller must release what it
// holds before calling in here. A null message gives an exception without arguments.
void qx_raise_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg) {
    nlr_raise(msg == nullptr ? qx_obj_new_exception(exc_type) : qx_obj_new_exception_msg(exc_type, msg));
}

void qx_raise_msg_vlist(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, va_list args) {
    nlr_raise(qx_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void qx_raise_msg_varg(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qx_raise_msg_vlist(exc_type, fmt, args);
}

void qx_raise_type_arg(const qx_obj_type_t* exc_type, qx_obj_t arg) {
    nlr_raise(qx_obj_new_exception_arg1(exc_type, arg));
}

// The one-type forms: NAME(message) and NAME_varg(format, ...).
#define QX_DEFINE_RAISE_MSG(exc_name)                     \
    void qx_raise_##exc_name(qx_rom_error_text_t msg) {   \
        qx_raise_msg(&qx_type_##exc_name, msg);           \
    }
// A variadic function cannot pass its own "..." on, so the arguments are gathered here and go to
// the va_list form.
#define QX_DEFINE_RAISE_VARG(exc_name)                                \
    void qx_raise_##exc_name##_varg(qx_rom_error_text_t fmt, ...) {   \
        va_list args;                                                 \
        va_start(args, fmt);                                          \
        qx_raise_msg_vlist(&qx_type_##exc_name, fmt, args);           \
    }

QX_DEFINE_RAISE_MSG(ValueError)
QX_DEFINE_RAISE_MSG(TypeError)
QX_DEFINE_RAISE_MSG(AttributeError)
QX_DEFINE_RAISE_MSG(RuntimeError)
QX_DEFINE_RAISE_MSG(IndexError)
QX_DEFINE_RAISE_MSG(NotImplementedError)
QX_DEFINE_RAISE_MSG(ConnectionError)
QX_DEFINE_RAISE_VARG(ValueError)
QX_DEFINE_RAISE_VARG(TypeError)
QX_DEFINE_RAISE_VARG(RuntimeError)
QX_DEFINE_RAISE_VARG(IndexError)
QX_DEFINE_RAISE_VARG(NotImplementedError)

void qx_raise_OSError_msg(qx_rom_error_text_t msg) {
    qx_raise_msg(&qx_type_OSError, msg);
}

// The number becomes the sole argument, as a small int, so errno_ has to lie in the small-int
// range.
void qx_raise_OSError(int errno_) {
    qx_raise_type_arg(&qx_type_OSError, QX_OBJ_NEW_SMALL_INT(errno_));
}

// Two arguments, the number first and then the text.
void qx_raise_OSError_errno_str(int errno_, qx_obj_t str) {
    qx_obj_t args[2] = {QX_OBJ_NEW_SMALL_INT(errno_), str};
    nlr_raise(qx_obj_new_exception_args(&qx_type_OSError, 2, args));
}

// A null arg means that there is no value and gives an exception without arguments; an object
// becomes its one argument.
void qx_raise_StopIteration(qx_obj_t arg) {
    nlr_raise(arg == QX_OBJ_NULL ? qx_obj_new_exception(&qx_type_StopIteration)
                                 : qx_obj_new_exception_arg1(&qx_type_StopIteration, arg));
}

// The text names the type and not the value: a list gives "can't convert list to int".
void qx_raise_TypeError_int_conversion(qx_const_obj_t arg) {
    qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %s to int"), qx_obj_get_type_str(arg));
}

void qx_raise_ZeroDivisionError() {
    qx_raise_msg(&qx_type_ZeroDivisionError, QX_ERROR_TEXT("division by zero"));
}

void qx_raise_recursion_depth() {
    qx_raise_RuntimeError(QX_ERROR_TEXT("maximum recursion depth exceeded"));
}
