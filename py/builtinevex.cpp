/*
 * compile, eval and exec. A code object holds the compiled module function,
 * not yet run. Running one switches the namespaces through a jump-callback
 * node on the machine stack, so they are restored on a raise as on return.
 */
#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/emitglue.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

// A code object is recognised by its exact type, qx_type_code, and only carries the callable that
// run_code calls. The object header stays first, as the type is read through it.
struct qx_obj_code_t {
    qx_obj_base_t base;
    qx_obj_t module_fun;
};

// Code objects have no operations of their own.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_code, QX_QSTR_code, 0);

namespace {

qx_parse_input_kind_t compile_mode(qx_obj_t mode) {
    switch (QX_OBJ_QSTR_VALUE(mode)) {
        case QX_QSTR_exec: return QX_PARSE_FILE_INPUT;
        case QX_QSTR_eval: return QX_PARSE_EVAL_INPUT;
        case QX_QSTR_single: return QX_PARSE_SINGLE_INPUT;
        default: qx_raise_ValueError_varg(QX_ERROR_TEXT("bad compile mode"));
    }
}

qx_obj_t builtin_compile(size_t n_args, const qx_obj_t* args) {
    (void)n_args;
    size_t len;
    const char* text = qx_obj_str_get_data(qx_arg_validate_type_string(args[0], QX_QSTR_source), &len);
    qstr filename = qstr_from_str(qx_obj_str_get_str(qx_arg_validate_type_string(args[1], QX_QSTR_filename)));
    // A mode that is not an interned string is replaced by the null name, which matches no case in
    // compile_mode and so ends in its ValueError.
    qx_parse_input_kind_t kind = compile_mode(qx_obj_is_qstr(args[2]) ? args[2] : QX_OBJ_NEW_QSTR(QX_QSTRnull));
    qx_lexer_t* lex = qx_lexer_new_from_str_len(filename, text, len, 0);
    auto* code = qx_obj_malloc<qx_obj_code_t>(&qx_type_code);
    // With null namespaces the source is compiled but not run, and the result is the module
    // function that run_code calls later.
    code->module_fun = qx_parse_compile_execute(lex, kind, nullptr, nullptr);
    return QX_OBJ_FROM_PTR(code);
}

// The test is for the exact dict type, so a subclass or an ordered dict raises TypeError too.
qx_obj_dict_t* dict_arg(qx_obj_t o) {
    if (!qx_obj_is_type(o, &qx_type_dict)) {
        nlr_raise(qx_obj_new_exception(&qx_type_TypeError));
    }
    return static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(o));
}

void restore_namespaces(void* ctx) {
    auto* node = static_cast<nlr_jump_callback_node_globals_locals_t*>(ctx);
    QX_STATE_THREAD(dict_globals) = node->globals;
    QX_STATE_THREAD(dict_locals) = node->locals;
}

qx_obj_t run_code(const qx_obj_code_t* code, qx_obj_dict_t* globals, qx_obj_dict_t* locals) {
    nlr_jump_callback_node_globals_locals_t saved;
    saved.globals = QX_STATE_THREAD(dict_globals);
    saved.locals = QX_STATE_THREAD(dict_locals);
    // The old pair is saved before the callback is registered, and the callback is registered
    // before the switch, so a raise at any later point finds valid values to put back.
    nlr_push_jump_callback(&saved.callback, restore_namespaces);
    QX_STATE_THREAD(dict_globals) = globals;
    QX_STATE_THREAD(dict_locals) = locals;
    // A bytecode function reaches its globals through its module context, not through the thread
    // state, so the context is pointed at this call's dict. This is done on each run, as one code
    // object may be run with different dicts.
    if (qx_obj_is_type(code->module_fun, &qx_type_fun_bc)) {
        auto* fun = static_cast<qx_obj_fun_bc_t*>(QX_OBJ_TO_PTR(code->module_fun));
        const_cast<qx_module_context_t*>(fun->context)->module.globals = globals;
    }
    qx_obj_t result = qx_call_function_0(code->module_fun);
    // Passing true runs restore_namespaces on the normal path as well. The node lives in this
    // frame, so it must be popped before the return.
    nlr_pop_jump_callback(true);
    return result;
}

qx_obj_t eval_or_exec(size_t n_args, const qx_obj_t* args, qx_parse_input_kind_t kind) {
    qx_obj_dict_t* globals = QX_STATE_THREAD(dict_globals);
    qx_obj_dict_t* locals = QX_STATE_THREAD(dict_locals);
    // A globals dict given alone serves as locals too: exec(s, g) runs with g for both, exec(s, g,
    // l) with g and l, and exec(s, None, l) keeps the caller's globals.
    if (n_args > 1 && args[1] != qx_const_none) {
        globals = locals = dict_arg(args[1]);
    }
    if (n_args > 2 && args[2] != qx_const_none) {
        locals = dict_arg(args[2]);
    }
    // For a code object `kind` plays no part, because the mode was fixed when it was compiled.
    if (qx_obj_is_type(args[0], &qx_type_code)) {
        return run_code(static_cast<const qx_obj_code_t*>(QX_OBJ_TO_PTR(args[0])), globals, locals);
    }
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[0], &info, QX_BUFFER_READ);
    qx_lexer_t* lex = qx_lexer_new_from_str_len(QX_QSTR__lt_string_gt_, static_cast<const char*>(info.buf), info.len, 0);
    return qx_parse_compile_execute(lex, kind, globals, locals);
}

qx_obj_t builtin_eval(size_t n_args, const qx_obj_t* args) {
    return eval_or_exec(n_args, args, QX_PARSE_EVAL_INPUT);
}

qx_obj_t builtin_exec(size_t n_args, const qx_obj_t* args) {
    eval_or_exec(n_args, args, QX_PARSE_FILE_INPUT);
    return qx_const_none;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_compile_obj, 3, 6, builtin_compile);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_eval_obj, 1, 3, builtin_eval);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_exec_obj, 1, 3, builtin_exec);
