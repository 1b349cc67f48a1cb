/*
 * The codeop module: compile_command tells an interactive front end whether
 * a piece of source is complete (a code object) or needs more lines (None).
 */
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/repl.h"
#include "py/runtime.h"
#include "shared-bindings/codeop/__init__.h"

namespace {

// Validates the source as a string, asks the REPL's own continuation test about it, and only then
// compiles. Completeness is thus judged just as at the interactive prompt.
qx_obj_t codeop_compile_command(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_source, ARG_filename, ARG_symbol };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_source, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_filename, QX_ARG_OBJ, QX_ROM_QSTR(QX_QSTR__lt_input_gt_)},
        {QX_QSTR_symbol, QX_ARG_OBJ, QX_ROM_QSTR(QX_QSTR_single)},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    const char* source = qx_obj_str_get_str(qx_arg_validate_type_string(args[ARG_source].u_obj, QX_QSTR_source));
    // This comes before compiling, since unfinished input such as an open bracket would otherwise
    // end in a syntax error instead of None.
    if (qx_repl_continue_with_input(source)) {
        return qx_const_none;
    }
    // The original objects go on in the order of Python's compile(source, filename, mode), with
    // symbol as the mode. filename and symbol are not checked here, so a bad one is left to
    // compile, whose exceptions pass through to the caller.
    qx_obj_t compile_args[3] = {args[ARG_source].u_obj, args[ARG_filename].u_obj, args[ARG_symbol].u_obj};
    return qx_call_function_n_kw(QX_OBJ_FROM_PTR(&qx_builtin_compile_obj), 3, 0, compile_args);
}
QX_DEFINE_CONST_FUN_OBJ_KW(codeop_compile_command_obj, 1, codeop_compile_command);

const qx_rom_map_elem_t codeop_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_codeop)},
    {QX_ROM_QSTR(QX_QSTR_compile_command), QX_ROM_PTR(&codeop_compile_command_obj)},
};
QX_DEFINE_CONST_DICT(codeop_globals, codeop_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_codeop, codeop_globals);
