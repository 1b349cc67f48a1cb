/*
 * The frame of one bytecode function (code state) and argument binding.
 *
 * A frame is one block: the fixed part, n_state words of locals and value
 * stack, then the exception stack. Local n lives in state[n_state - 1 - n]
 * (locals grow down from the top), the value stack grows up from state[0]
 * and sp sits one below state[0] when it is empty. Frames of plain calls live
 * on the Python stack, those of generators inside the generator object.
 * The exception stack holds one record per open block; val_sp carries bit 1
 * for with- and finally-blocks (a word pointer leaves that bit free).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/objfun.h"

struct qx_exc_stack_t {
    const uint8_t* handler;
    uintptr_t val_sp;  // qx_obj_t* | QX_EXC_STACK_FINALLY
    qx_obj_t prev_exc;
};
constexpr uintptr_t QX_EXC_STACK_FINALLY = 2;

struct qx_code_state_t {
    qx_obj_fun_bc_t* fun_bc;
    const uint8_t* ip;
    qx_obj_t* sp;
    uint16_t n_state;
    uint16_t exc_sp_idx;
    qx_obj_dict_t* old_globals;
    qx_obj_t state[];
};
static_assert(sizeof(qx_code_state_t) % sizeof(qx_obj_t) == 0);

inline size_t qx_code_state_bytes(size_t n_state, size_t n_exc_stack) {
    return sizeof(qx_code_state_t) + n_state * sizeof(qx_obj_t) + n_exc_stack * sizeof(qx_exc_stack_t);
}
inline qx_exc_stack_t* qx_code_state_exc_stack(qx_code_state_t* cs) {
    return reinterpret_cast<qx_exc_stack_t*>(cs->state + cs->n_state);
}

// n_state and the exception-stack depth from the first bytes of a code record.
void qx_bc_decode_state_size(const uint8_t* code, size_t* n_state, size_t* n_exc_stack);

// Binds a call's arguments (n_args values, then n_kw name/value pairs) into a
// frame whose fun_bc and n_state are set; raises TypeError on a mismatch.
// On return ip is at the first instruction.
void qx_setup_code_state(qx_code_state_t* cs, size_t n_args, size_t n_kw, const qx_obj_t* args);

// Bind a raw code to its module; args: the two default slots (bit 8 of
// n_closed_over) followed by the closed-over cells.
qx_obj_t qx_make_closure_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                        size_t n_closed_over, const qx_obj_t* args);
