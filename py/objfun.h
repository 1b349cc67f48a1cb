/*
 * Callable objects that are not classes: native functions of a fixed or
 * variable arity and bytecode functions.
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
#include "py/objdeps.h"

// The native function records and their QX_DEFINE_CONST_FUN_OBJ_* macros are
// declared with the containers' dependencies (py/objdeps.h); this file
// implements their types.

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
