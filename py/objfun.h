/*
 * Callable objects that are not classes: native functions of a fixed or
 * variable arity, bytecode functions, and the checked function that guards a
 * native method fetched from its class.
 *
 * A bytecode function is its code record bound to a module context; its
 * extra_args hold the positional defaults in order and then, when the code's
 * keyword-only-defaults flag is set, the dict of keyword defaults. Calling it
 * puts a frame on the Python stack, so an ordinary call allocates nothing in
 * the collected heap. All these types bind self when found in a class
 * (QX_TYPE_FLAG_BINDS_SELF); the native ones also carry the built-in flag.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/argcheck.h"
#include "py/emitglue.h"
#include "py/map.h"
#include "py/obj.h"

typedef qx_obj_t (*qx_fun_0_t)();
typedef qx_obj_t (*qx_fun_2_t)(qx_obj_t, qx_obj_t);
typedef qx_obj_t (*qx_fun_3_t)(qx_obj_t, qx_obj_t, qx_obj_t);
typedef qx_obj_t (*qx_fun_var_t)(size_t n, const qx_obj_t* args);
typedef qx_obj_t (*qx_fun_kw_t)(size_t n, const qx_obj_t* args, qx_map_t* kw_args);

struct qx_obj_fun_builtin_fixed_t {
    qx_obj_base_t base;
    union {
        qx_fun_0_t _0;
        qx_fun_1_t _1;
        qx_fun_2_t _2;
        qx_fun_3_t _3;
    } fun;
};

struct qx_obj_fun_builtin_var_t {
    qx_obj_base_t base;
    uint32_t sig;  // qx_fun_sig(min, max, takes_kw)
    union {
        qx_fun_var_t var;
        qx_fun_kw_t kw;
    } fun;
};

extern const qx_obj_type_t qx_type_fun_builtin_0;
extern const qx_obj_type_t qx_type_fun_builtin_1;
extern const qx_obj_type_t qx_type_fun_builtin_2;
extern const qx_obj_type_t qx_type_fun_builtin_3;
extern const qx_obj_type_t qx_type_fun_builtin_var;

#define QX_DEFINE_CONST_FUN_OBJ_0(name, f) \
    constinit const qx_obj_fun_builtin_fixed_t name = {{&qx_type_fun_builtin_0}, {._0 = (f)}}
#define QX_DEFINE_CONST_FUN_OBJ_1(name, f) \
    constinit const qx_obj_fun_builtin_fixed_t name = {{&qx_type_fun_builtin_1}, {._1 = (f)}}
#define QX_DEFINE_CONST_FUN_OBJ_2(name, f) \
    constinit const qx_obj_fun_builtin_fixed_t name = {{&qx_type_fun_builtin_2}, {._2 = (f)}}
#define QX_DEFINE_CONST_FUN_OBJ_3(name, f) \
    constinit const qx_obj_fun_builtin_fixed_t name = {{&qx_type_fun_builtin_3}, {._3 = (f)}}
#define QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(name, n_min, n_max, f)                                      \
    constinit const qx_obj_fun_builtin_var_t name = {                                                \
        {&qx_type_fun_builtin_var}, qx_fun_sig(n_min, n_max, false), {.var = (f)}}
#define QX_DEFINE_CONST_FUN_OBJ_VAR(name, n_min, f) \
    QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(name, n_min, QX_OBJ_FUN_ARGS_MAX, f)
#define QX_DEFINE_CONST_FUN_OBJ_KW(name, n_min, f)                                                     \
    constinit const qx_obj_fun_builtin_var_t name = {                                                \
        {&qx_type_fun_builtin_var}, qx_fun_sig(n_min, QX_OBJ_FUN_ARGS_MAX, true), {.kw = (f)}}

struct qx_obj_fun_bc_t {
    qx_obj_base_t base;
    const qx_module_context_t* context;
    qx_raw_code_t* const* child_table;
    const uint8_t* bytecode;
    qx_obj_t extra_args[];
};

extern const qx_obj_type_t qx_type_fun_bc;
extern const qx_obj_type_t qx_type_gen_wrap;
extern const qx_obj_type_t qx_type_coro_wrap;

// def_args: null or two slots (positional defaults tuple or null, keyword defaults dict or null).
qx_obj_t qx_obj_new_fun_bc(const qx_obj_t* def_args, const uint8_t* bytecode, const qx_module_context_t* context,
                           qx_raw_code_t* const* child_table);
qstr qx_obj_fun_bc_get_name(const qx_obj_fun_bc_t* fun);
void qx_obj_fun_bc_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest);
// True for the three types made from bytecode (plain, generator and coroutine functions).
bool qx_obj_is_fun_bc(qx_const_obj_t o);

// A native method fetched from its class: checks the type of self before calling.
struct qx_obj_checked_fun_t {
    qx_obj_base_t base;
    const qx_obj_type_t* type;
    qx_obj_t fun;
};
extern const qx_obj_type_t qx_type_checked_fun;
qx_obj_t qx_obj_new_checked_fun(const qx_obj_type_t* type, qx_obj_t fun);
