/*
 * Exception objects and tracebacks.
 *
 * Every built-in exception type shares one constructor, one print slot and
 * one attribute slot, and names its base in the parent slot. Creating an
 * exception never raises: when the heap cannot give the object, the tuple or
 * the message, the emergency objects in the interpreter state stand in, or the
 * exception goes without arguments. args is never null (the empty tuple), and
 * traceback is never null (the shared empty traceback); a traceback holds
 * (file, line, block) triples, innermost first.
 */
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/raise.h"

struct qx_obj_traceback_t {
    qx_obj_base_t base;
    uint16_t alloc;
    uint16_t len;
    size_t* data;
};

struct qx_obj_exception_t {
    qx_obj_base_t base;
    qx_obj_tuple_t* args;
    qx_obj_traceback_t* traceback;
    qx_obj_t cause;
    qx_obj_t context;
    bool suppress_context;
    bool marked;
};

extern const qx_obj_type_t qx_type_traceback;
extern const qx_obj_traceback_t qx_const_empty_traceback_obj;

qx_obj_t qx_obj_exception_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args);
void qx_obj_exception_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind);
void qx_obj_exception_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest);

// QX_DEFINE_EXCEPTION(Name, QX_QSTR_Name, Base): the built-in exception type qx_type_Name under
// qx_type_Base (the name is spelled out so that the interned-string generator sees it).
#define QX_DEFINE_EXCEPTION(exc_name, name_qstr, base_name)                                                 \
    QX_DEFINE_CONST_OBJ_TYPE(qx_type_##exc_name, name_qstr, 0,                                               \
                             QX_SLOT(make_new, qx_obj_exception_make_new), QX_SLOT(print, qx_obj_exception_print), \
                             QX_SLOT(attr, qx_obj_exception_attr), QX_SLOT(parent, &qx_type_##base_name))

// The built-in exception types beyond those the core's and the runtime's headers name.
extern const qx_obj_type_t qx_type_BaseException;
extern const qx_obj_type_t qx_type_Exception;
extern const qx_obj_type_t qx_type_GeneratorExit;
extern const qx_obj_type_t qx_type_KeyboardInterrupt;
extern const qx_obj_type_t qx_type_SystemExit;
extern const qx_obj_type_t qx_type_ReloadException;
extern const qx_obj_type_t qx_type_ArithmeticError;
extern const qx_obj_type_t qx_type_AssertionError;
extern const qx_obj_type_t qx_type_EOFError;
extern const qx_obj_type_t qx_type_ImportError;
extern const qx_obj_type_t qx_type_LookupError;
extern const qx_obj_type_t qx_type_KeyError;
extern const qx_obj_type_t qx_type_NameError;
extern const qx_obj_type_t qx_type_BrokenPipeError;
extern const qx_obj_type_t qx_type_TimeoutError;
extern const qx_obj_type_t qx_type_StopAsyncIteration;
extern const qx_obj_type_t qx_type_SyntaxError;
extern const qx_obj_type_t qx_type_IndentationError;
extern const qx_obj_type_t qx_type_UnicodeError;
extern const qx_obj_type_t qx_type_Warning;
extern const qx_obj_type_t qx_type_FutureWarning;
extern const qx_obj_type_t qx_type_WatchDogTimeout;

// Creation: for built-in exception types only.
qx_obj_t qx_obj_new_exception(const qx_obj_type_t* exc_type);
qx_obj_t qx_obj_new_exception_args(const qx_obj_type_t* exc_type, size_t n_args, const qx_obj_t* args);
qx_obj_t qx_obj_new_exception_arg1(const qx_obj_type_t* exc_type, qx_obj_t arg);
qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg);
qx_obj_t qx_obj_new_exception_msg_varg(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, ...);
qx_obj_t qx_obj_new_exception_msg_vlist(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, va_list args);
// A statically placed exception (the preallocated ones): empty args, cleared traceback.
void qx_obj_exception_initialize0(qx_obj_exception_t* o, const qx_obj_type_t* type);

// Queries.
bool qx_obj_is_native_exception_instance(qx_const_obj_t o);
bool qx_obj_is_exception_type(qx_const_obj_t t);
bool qx_obj_is_exception_instance(qx_const_obj_t o);
qx_obj_exception_t* qx_obj_exception_get_native(qx_obj_t o);
qx_obj_t qx_obj_exception_get_value(qx_obj_t o);
bool qx_obj_exception_match(qx_obj_t exc, const qx_obj_type_t* exc_type);

// Tracebacks.
void qx_obj_exception_clear_traceback(qx_obj_t o);
void qx_obj_exception_add_traceback(qx_obj_t o, qstr file, size_t line, qstr block);
void qx_obj_exception_get_traceback(qx_obj_t o, size_t* n, size_t** values);

// Printing with traceback and chained causes; limit 0 prints every entry, L > 0
// the L outermost, L < 0 the |L| innermost.
void qx_obj_print_exception(const qx_print_t* print, qx_obj_t exc);
void qx_obj_print_exception_with_limit(const qx_print_t* print, qx_obj_t exc, qx_int_t limit);

// The errno layer's text for an OSError's number (a buffer for expanded
// descriptions), or null when the number has none.
const char* qx_common_errno_to_str(qx_obj_t errno_val, char* buf, size_t len);
