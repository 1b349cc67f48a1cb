/*
 * The traceback module: print_exception and format_exception print an
 * exception with a chosen (or no) traceback, a limit and with or without its
 * chain. The exception's own traceback, cause and context are swapped only
 * for the printing and always put back, also when printing fails.
 */
#include "shared-bindings/traceback/__init__.h"

#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

// Prints exceptions for two Python functions that parse the same argument table and differ only in
// where the text goes: to the console or a given stream, or into a buffer returned as a string.
// Both meet in print_exception, which picks the exception and traceback, changes the exception
// object in place, and calls this function to do the printing. Because the object is altered while
// it prints, the order of validate, save, change, print and restore has to be kept.
void shared_module_traceback_print_exception(qx_obj_t exc, const qx_print_t* print, qx_int_t limit) {
    qx_obj_print_exception_with_limit(print, exc, limit);
}

namespace {

// The order must match allowed_args, since parsed values are looked up by these indexes; N_ARGS
// sizes both arrays.
enum { ARG_exc, ARG_value, ARG_tb, ARG_limit, ARG_file, ARG_chain, N_ARGS };

// "Not given" for value and tb is the null default, apart from an explicit None.
constexpr qx_arg_t allowed_args[N_ARGS] = {
    {QX_QSTR_exc, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_value, QX_ARG_OBJ, {}},
    {QX_QSTR_tb, QX_ARG_OBJ, {}},
    {QX_QSTR_limit, QX_ARG_OBJ, QX_ROM_NONE},
    {QX_QSTR_file, QX_ARG_OBJ, QX_ROM_NONE},
    {QX_QSTR_chain, QX_ARG_BOOL, qx_arg_default_bool(true)},
};

// Holds the exception along with its three original fields, so restore needs nothing else.
struct saved_exception_t {
    qx_obj_exception_t* native;
    qx_obj_traceback_t* traceback;
    qx_obj_t cause;
    qx_obj_t context;
};

void restore(const saved_exception_t& saved) {
    saved.native->traceback = saved.traceback;
    saved.native->cause = saved.cause;
    saved.native->context = saved.context;
}

// Prints the exception the parsed arguments choose, through print.
void print_exception(const qx_print_t* print, const qx_arg_val_t* args) {
    qx_obj_t value = args[ARG_value].u_obj;
    qx_obj_t tb = args[ARG_tb].u_obj;
    // An explicit None counts as supplied. Passing tb=None without value therefore raises, while
    // giving neither means the exception's own traceback is used.
    if ((value == QX_OBJ_NULL) != (tb == QX_OBJ_NULL)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Supply both or neither of %q and %q"), QX_QSTR_value, QX_QSTR_tb);
    }
    // When value is given it wins and exc is not even type-checked, which allows the older type,
    // value, traceback call form.
    qx_obj_t exc = value != QX_OBJ_NULL ? value : args[ARG_exc].u_obj;
    if (!qx_obj_is_exception_instance(exc)) {
        qx_raise_TypeError(QX_ERROR_TEXT("invalid exception"));
    }
    // None and an explicit 0 both become 0 here, so the traceback choice below looks at the raw
    // argument to tell them apart.
    qx_int_t limit = args[ARG_limit].u_obj == qx_const_none ? 0 : qx_obj_get_int(args[ARG_limit].u_obj);
    qx_obj_exception_t* native = qx_obj_exception_get_native(exc);
    qx_obj_traceback_t* new_tb = native->traceback;
    // An explicit tb of None or a limit of 0 selects the shared empty traceback. The const_cast
    // only satisfies the field's type; the object is constant and must not be written through it.
    if (tb == qx_const_none || (args[ARG_limit].u_obj != qx_const_none && limit == 0)) {
        new_tb = const_cast<qx_obj_traceback_t*>(&qx_const_empty_traceback_obj);
    } else if (tb != QX_OBJ_NULL) {
        // This can raise, and does so before any field has been changed, so nothing needs
        // restoring.
        new_tb = static_cast<qx_obj_traceback_t*>(qx_arg_validate_type(tb, &qx_type_traceback, QX_QSTR_tb));
    }
    const saved_exception_t saved = {native, native->traceback, native->cause, native->context};
    // Clearing the links of the outermost exception is enough, as the rest of the chain is reached
    // through it.
    if (!args[ARG_chain].u_bool) {
        native->cause = QX_OBJ_NULL;
        native->context = QX_OBJ_NULL;
    }
    native->traceback = new_tb;
    nlr_buf_t nlr;
    // nlr_push returns 0 at first and nonzero when a raise jumps back here. The saved record is
    // filled before this point and not modified afterwards, so it is still valid after the jump.
    // nlr_pop belongs only to the normal path, since a raise has already unlinked the buffer.
    if (nlr_push(&nlr) == 0) {
        shared_module_traceback_print_exception(exc, print, limit);
        nlr_pop();
        restore(saved);
        return;
    }
    restore(saved);
    nlr_raise(nlr.ret_val);
}

void parse(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args, qx_arg_val_t* args) {
    qx_arg_parse_all(n_args, pos_args, kw_args, N_ARGS, allowed_args, args);
}

qx_obj_t traceback_print_exception(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    qx_arg_val_t args[N_ARGS];
    parse(n_args, pos_args, kw_args, args);
    qx_obj_t file = args[ARG_file].u_obj;
    if (file == qx_const_none) {
        print_exception(&qx_plat_print, args);
        return qx_const_none;
    }
    // Raises for an object that cannot be written to before the exception is touched.
    qx_get_stream_raise(file, QX_STREAM_OP_WRITE);
    const qx_print_t print = {file, qx_stream_write_adaptor};
    print_exception(&print, args);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 1, traceback_print_exception);

qx_obj_t traceback_format_exception(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    qx_arg_val_t args[N_ARGS];
    parse(n_args, pos_args, kw_args, args);
    // The shared table accepts file, so it is refused by hand here; file=None is indistinguishable
    // from the default and passes.
    if (args[ARG_file].u_obj != qx_const_none) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("unexpected keyword argument '%q'"), QX_QSTR_file);
    }
    // The 64 is only the initial size, as the buffer grows with the text.
    vstr_t text;
    qx_print_t print;
    vstr_init_print(&text, 64, &print);
    print_exception(&print, args);
    qx_obj_t line = qx_obj_new_str_from_vstr(&text);
    // The whole text forms a single list item, newlines included, not one item per line.
    return qx_obj_new_list(1, &line);
}
QX_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 1, traceback_format_exception);

const qx_rom_map_elem_t traceback_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_traceback)},
    {QX_ROM_QSTR(QX_QSTR_format_exception), QX_ROM_PTR(&traceback_format_exception_obj)},
    {QX_ROM_QSTR(QX_QSTR_print_exception), QX_ROM_PTR(&traceback_print_exception_obj)},
};
QX_DEFINE_CONST_DICT(traceback_globals, traceback_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_traceback, traceback_globals);
