/*
 * print, input and the REPL's value printer. print formats straight into the
 * target stream through a printer over its write method, so no text is built
 * in the heap first.
 */
#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/modbuiltins.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Gives the console its output and line input through the stream layer. Output goes through a
// printer that pairs a stream with a write function; print takes its stream from the file
// argument, while the input prompt and the REPL echo use the standard output printer. Input is
// read by readline into a buffer, and its two control-key codes become exceptions before a string
// is made. The REPL echo also stores the shown value in the builtins module.
constexpr int READLINE_CTRL_C = 3;
constexpr int READLINE_CTRL_D = 4;

void print_text(const qx_print_t* print, qx_obj_t text) {
    size_t len;
    const char* data = qx_obj_str_get_data(text, &len);
    print->print_strn(print->data, data, len);
}

qx_obj_t builtin_print(size_t n_args, const qx_obj_t* args, qx_map_t* kw) {
    qx_obj_t sep = qx_arg_validate_type_string(qx_builtin_kw_arg(kw, QX_QSTR_sep, QX_OBJ_NEW_QSTR(QX_QSTR__space_)), QX_QSTR_sep);
    qx_obj_t end = qx_arg_validate_type_string(qx_builtin_kw_arg(kw, QX_QSTR_end, QX_OBJ_NEW_QSTR(QX_QSTR__0x0a_)), QX_QSTR_end);
    qx_obj_t file = qx_builtin_kw_arg(kw, QX_QSTR_file, QX_OBJ_FROM_PTR(&qx_sys_stdout_obj));
    // The stream is checked before anything is written, so an unsuitable file argument raises with
    // no partial output.
    qx_get_stream_raise(file, QX_STREAM_OP_WRITE);
    qx_print_t print = {file, qx_stream_write_adaptor};
    for (size_t i = 0; i < n_args; ++i) {
        if (i > 0) {
            print_text(&print, sep);
        }
        qx_obj_print_helper(&print, args[i], PRINT_STR);
    }
    print_text(&print, end);
    if (qx_obj_is_true(qx_builtin_kw_arg(kw, QX_QSTR_flush, qx_const_false))) {
        // A stream without flush (the unbuffered console) has nothing to flush.
        qx_obj_t dest[2];
        qx_load_method_maybe(file, QX_QSTR_flush, dest);
        if (dest[0] != QX_OBJ_NULL) {
            qx_call_method_n_kw(0, 0, dest);
        }
    }
    return qx_const_none;
}

qx_obj_t builtin_input(size_t n_args, const qx_obj_t* args) {
    if (n_args == 1) {
        qx_obj_print_helper(&qx_sys_stdout_print, args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    int ret = readline(&line, "");
    if (ret == READLINE_CTRL_C) {
        nlr_raise(qx_obj_new_exception(&qx_type_KeyboardInterrupt));
    }
    // Ctrl-D means end of input on an empty line; after typing ab it falls through and ab is
    // returned.
    if (ret == READLINE_CTRL_D && line.len == 0) {
        nlr_raise(qx_obj_new_exception(&qx_type_EOFError));
    }
    return qx_obj_new_str(line.buf, line.len);
}

qx_obj_t builtin___repl_print__(qx_obj_t value) {
    // None is neither echoed nor stored, so the previously stored value survives it.
    if (value == qx_const_none) {
        return qx_const_none;
    }
    qx_obj_print_helper(&qx_sys_stdout_print, value, PRINT_REPR);
    qx_print_str(&qx_sys_stdout_print, "\n");
    qx_store_attr(QX_OBJ_FROM_PTR(&qx_module_builtins), QX_QSTR__, value);
    return qx_const_none;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_KW(qx_builtin_print_obj, 0, builtin_print);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_input_obj, 0, 1, builtin_input);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin___repl_print___obj, builtin___repl_print__);
