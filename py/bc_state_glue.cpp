/*
 * Raw code to function object: MAKE_FUNCTION and MAKE_CLOSURE end here, and
 * the compiler and the .qxy loader hand the module body over the same way.
 * The type of the function says how a call runs it: a plain call, or a new
 * generator or coroutine object around a suspended frame.
 */
#include "py/bc_state.h"
#include "py/misc.h"
#include "py/objclosure.h"
#include "py/objfun.h"

qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                         const qx_obj_t* def_args) {
    QX_REQUIRE(rc->kind == QX_CODE_BYTECODE);
    auto* fun = static_cast<qx_obj_fun_bc_t*>(qx_obj_new_fun_bc(def_args, rc->fun_data, context, rc->children));
    if (rc->is_async) {
        fun->base.type = &qx_type_coro_wrap;
    } else if (rc->is_generator) {
        fun->base.type = &qx_type_gen_wrap;
    }
    return fun;
}

qx_obj_t qx_make_closure_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                        size_t n_closed_over, const qx_obj_t* args) {
    size_t n = n_closed_over & 0xff;
    const qx_obj_t* def_args = nullptr;
    if (n_closed_over & 0x100) {
        def_args = args;
        args += 2;
    }
    qx_obj_t fun = qx_make_function_from_proto_fun(rc, context, def_args);
    return qx_obj_new_closure(fun, n, args);
}
