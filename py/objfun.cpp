/*
 * Native and bytecode function objects.
 *
 * A bytecode call allocates its frame on the Python stack, binds the
 * arguments, runs the frame with the function's module globals current and
 * releases the frame before returning or raising; a raise that passes
 * through restores the Python stack by itself (the handler saved its top).
 */
#include "py/objfun.h"

#include "py/bc.h"
#include "py/bc_state.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/state.h"
#include "py/vm.h"
#include "supervisor/shared/translate/translate.h"

// ---- native functions

static void check_fixed_args(size_t n_args, size_t n_kw, size_t n) {
    // Minimum and maximum are both n and keywords are off, so the callers below can index args
    // without further checks.
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(n, n, false));
}

static const qx_obj_fun_builtin_fixed_t* as_fixed(qx_obj_t self_in) {
    return static_cast<const qx_obj_fun_builtin_fixed_t*>(self_in);
}

static qx_obj_t fun_builtin_0_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t*) {
    check_fixed_args(n_args, n_kw, 0);
    return as_fixed(self_in)->fun._0();
}

static qx_obj_t fun_builtin_1_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    check_fixed_args(n_args, n_kw, 1);
    return as_fixed(self_in)->fun._1(args[0]);
}

static qx_obj_t fun_builtin_2_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    check_fixed_args(n_args, n_kw, 2);
    return as_fixed(self_in)->fun._2(args[0], args[1]);
}

static qx_obj_t fun_builtin_3_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    check_fixed_args(n_args, n_kw, 3);
    return as_fixed(self_in)->fun._3(args[0], args[1], args[2]);
}

static qx_obj_t fun_builtin_var_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* self = static_cast<const qx_obj_fun_builtin_var_t*>(self_in);
    qx_arg_check_num_sig(n_args, n_kw, self->sig);
    // The low bit of the signature says whether the function takes keywords, and so which function
    // pointer is the valid one to call.
    if ((self->sig & 1) == 0) {
        return self->fun.var(n_args, args);
    }
    // The keyword pairs already lie in the array as map elements.
    qx_map_t kw_args;
    // The map is a view of the caller's array, not a copy, and must not outlive the call. For f(1,
    // 2, k=3), n_args is 2 and the pair starts at args[2].
    qx_map_init_fixed_table(&kw_args, n_kw, reinterpret_cast<const qx_rom_map_elem_t*>(args + n_args));
    return self->fun.kw(n_args, args, &kw_args);
}

constexpr uint16_t BUILTIN_FLAGS = QX_TYPE_FLAG_BINDS_SELF | QX_TYPE_FLAG_BUILTIN_FUN;
// Each arity has its own type, so the call slot alone selects the right function pointer and no
// arity is stored or tested per object.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_0, QX_QSTR_function, BUILTIN_FLAGS, QX_SLOT(call, fun_builtin_0_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTR_function, BUILTIN_FLAGS, QX_SLOT(call, fun_builtin_1_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_2, QX_QSTR_function, BUILTIN_FLAGS, QX_SLOT(call, fun_builtin_2_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_3, QX_QSTR_function, BUILTIN_FLAGS, QX_SLOT(call, fun_builtin_3_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTR_function, BUILTIN_FLAGS,
                         QX_SLOT(call, fun_builtin_var_call));

// ---- bytecode functions

qstr qx_obj_fun_bc_get_name(const qx_obj_fun_bc_t* fun) {
    // The name index is the third variable-length number in the bytecode. Bytes with the high bit
    // set continue a number, so each loop skips one: in 85 03 07 02 (hex) the first takes 85 03,
    // the second 07, and the index is 2.
    const uint8_t* ip = fun->bytecode;
    while (*ip++ & 0x80) {
    }
    while (*ip++ & 0x80) {
    }
    return fun->context->constants.qstr_table[qx_decode_uint_value(ip)];
}

static void fun_bc_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* fun = static_cast<const qx_obj_fun_bc_t*>(o);
    qx_printf(print, "<function %q at %p>", qx_obj_fun_bc_get_name(fun), o);
}

void qx_obj_fun_bc_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;  // no stores or deletes
    }
    auto* fun = static_cast<const qx_obj_fun_bc_t*>(self_in);
    if (attr == QX_QSTR___name__) {
        dest[0] = QX_OBJ_NEW_QSTR(qx_obj_fun_bc_get_name(fun));
    } else if (attr == QX_QSTR___globals__) {
        // This is the module's own dict, so changes made through it are seen by the module.
        dest[0] = QX_OBJ_FROM_PTR(fun->context->module.globals);
    }
}

static qx_obj_t fun_bc_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    // A bytecode call uses C stack as well as Python stack, so the depth is checked before a frame
    // is taken.
    qx_cstack_check();
    auto* fun = static_cast<qx_obj_fun_bc_t*>(self_in);
    const uint8_t* info = fun->bytecode;
    qx_bc_prelude_t p;
    // Moves info past the decoded part; the argument binding continues from there.
    qx_bc_decode_prelude(&info, &p);
    auto* cs = static_cast<qx_code_state_t*>(qx_pystack_alloc(qx_code_state_bytes(p.n_state, p.n_exc_stack)));
    qx_pystack_clear_from(&cs->state[p.n_state]);  // the state itself is bound below
    cs->fun_bc = fun;
    cs->n_state = static_cast<uint16_t>(p.n_state);
    // Binding can raise on bad arguments. It runs before the globals switch, so the caller's
    // globals are still current then.
    qx_setup_code_state_decoded(cs, p, info, n_args, n_kw, args);

    cs->old_globals = QX_STATE_THREAD(dict_globals);
    QX_STATE_THREAD(dict_globals) = fun->context->module.globals;
    qx_vm_return_kind_t kind = qx_execute_bytecode(cs, QX_OBJ_NULL);
    // The interpreter loop reports an exception through its return kind instead of raising it, so
    // this restore runs for both outcomes.
    QX_STATE_THREAD(dict_globals) = cs->old_globals;

    QX_REQUIRE(kind != QX_VM_RETURN_YIELD);
    // A normal result is on top of the value stack, an exception in the first state slot. Either
    // must be read before the frame is released.
    qx_obj_t result = kind == QX_VM_RETURN_NORMAL ? *cs->sp : cs->state[0];
    // The frame goes first because nlr_raise does not return.
    qx_pystack_free(cs);
    if (kind == QX_VM_RETURN_EXCEPTION) {
        nlr_raise(result);
    }
    return result;
}

constexpr uint16_t BC_FLAGS = QX_TYPE_FLAG_BINDS_SELF;
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_bc, QX_QSTR_function, BC_FLAGS, QX_SLOT(print, fun_bc_print),
                         QX_SLOT(call, fun_bc_call), QX_SLOT(attr, qx_obj_fun_bc_attr));

bool qx_obj_is_fun_bc(qx_const_obj_t o) {
    // The three types share the qx_obj_fun_bc_t layout, so a true answer allows the cast to it.
    return qx_obj_is_type(o, &qx_type_fun_bc) || qx_obj_is_type(o, &qx_type_gen_wrap) ||
           qx_obj_is_type(o, &qx_type_coro_wrap);
}

qx_obj_t qx_obj_new_fun_bc(const qx_obj_t* def_args, const uint8_t* bytecode, const qx_module_context_t* context,
                           qx_raw_code_t* const* child_table) {
    size_t n_def = 0;
    qx_obj_t* def_items = nullptr;
    qx_obj_t kw_defaults = QX_OBJ_NULL;
    if (def_args != nullptr) {
        if (def_args[0] != QX_OBJ_NULL) {
            QX_REQUIRE(qx_obj_is_type(def_args[0], &qx_type_tuple));
            qx_obj_get_array(def_args[0], &n_def, &def_items);
        }
        kw_defaults = def_args[1];
    }
    size_t n_extra = n_def + (kw_defaults != QX_OBJ_NULL ? 1 : 0);
    // The defaults lie in the same allocation as the function. Two positional defaults and a
    // keyword dict need three extra slots.
    auto* fun = static_cast<qx_obj_fun_bc_t*>(
        qx_obj_malloc_helper(sizeof(qx_obj_fun_bc_t) + n_extra * sizeof(qx_obj_t), &qx_type_fun_bc));
    fun->context = context;
    fun->child_table = child_table;
    fun->bytecode = bytecode;
    for (size_t i = 0; i < n_def; ++i) {
        // Only the references are copied, so a mutable default is one object shared by all calls.
        fun->extra_args[i] = def_items[i];
    }
    if (kw_defaults != QX_OBJ_NULL) {
        // The keyword dict follows the last positional default, so its index depends on n_def:
        // with two defaults it is extra_args[2].
        fun->extra_args[n_def] = kw_defaults;
    }
    return fun;
}
