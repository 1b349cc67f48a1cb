/*
 * Parse, compile and run. The previous namespaces sit in a jump-callback
 * node on the machine stack, so a raise anywhere inside restores them before
 * the handler runs, and the normal exit restores them the same way.
 */
#include "py/runtime_exec.h"

#include "py/compile.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/runtime_call.h"
#include "py/state.h"

static void restore_namespaces(void* ctx) {
    auto* node = static_cast<nlr_jump_callback_node_globals_locals_t*>(ctx);
    QX_STATE_THREAD(dict_globals) = node->globals;
    QX_STATE_THREAD(dict_locals) = node->locals;
}

qx_obj_t qx_parse_compile_execute(qx_lexer_t* lex, qx_parse_input_kind_t input_kind, qx_obj_dict_t* globals,
                                  qx_obj_dict_t* locals) {
    nlr_jump_callback_node_globals_locals_t saved;
    saved.globals = QX_STATE_THREAD(dict_globals);
    saved.locals = QX_STATE_THREAD(dict_locals);
    nlr_push_jump_callback(&saved.callback, restore_namespaces);
    QX_STATE_THREAD(dict_globals) = globals;
    QX_STATE_THREAD(dict_locals) = locals;
    qstr source_name = lex->source_name;
    qx_parse_tree_t tree = qx_parse(lex, input_kind);
    qx_obj_t module_fun = qx_compile(&tree, source_name, input_kind == QX_PARSE_SINGLE_INPUT);
    if (globals == nullptr) {
        nlr_pop_jump_callback(true);
        return module_fun;
    }
    gc_helper_clear_dead_stack(GC_COMPILER_DEAD_STACK_BYTES);
    qx_obj_t result = qx_call_function_0(module_fun);
    nlr_pop_jump_callback(true);
    return result;
}
