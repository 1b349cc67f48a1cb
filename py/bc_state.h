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

#include "py/bc.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/pystack.h"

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

// Binds a call's arguments (n_args values, then n_kw name/value pairs) into a
// frame whose fun_bc and n_state are set; raises TypeError on a mismatch.
// On return ip is at the first instruction.
void qx_setup_code_state(qx_code_state_t* cs, size_t n_args, size_t n_kw, const qx_obj_t* args);
// Out-of-line parts of qx_setup_code_state_decoded: the general binding
// (then the cells), and the cells of a frame whose locals are bound.
void qx_setup_code_state_any(qx_code_state_t* cs, const qx_bc_prelude_t& p, const uint8_t* info, size_t n_args,
                             size_t n_kw, const qx_obj_t* args);
void qx_setup_code_state_cells(qx_code_state_t* cs, const qx_bc_prelude_t& p, const uint8_t* info);

// qx_setup_code_state for a caller that decoded the prelude already (to size
// the frame): p is the prelude, info the start of its information section.
// The call most functions get is bound in line: positional values only, no
// more than the parameters and enough with the defaults, no * / ** /
// keyword-only parameters. It binds exactly what the general path would.
inline void qx_setup_code_state_decoded(qx_code_state_t* cs, const qx_bc_prelude_t& p, const uint8_t* info,
                                        size_t n_args, size_t n_kw, const qx_obj_t* args) {
    constexpr unsigned special =
        QX_SCOPE_FLAG_STAR_PARAM | QX_SCOPE_FLAG_DBL_STAR_PARAM | QX_SCOPE_FLAG_KWONLY_DEFAULTS;
    const size_t A = p.n_pos_args;
    cs->sp = &cs->state[0] - 1;
    cs->exc_sp_idx = 0;
    if (((p.scope_flags & special) | p.n_kwonly_args | n_kw) != 0 || n_args > A || n_args + p.n_def_pos_args < A) {
        qx_setup_code_state_any(cs, p, info, n_args, n_kw, args);
        return;
    }
    // From the top: the values, the defaults of the missing trailing
    // parameters, then nulls for the other locals and the value stack.
    // Default j belongs to parameter A - D + j.
    qx_obj_t* fastn = &cs->state[cs->n_state - 1];
    const qx_obj_t* defaults = cs->fun_bc->extra_args;
    const size_t first_default = A - p.n_def_pos_args;
    size_t i = 0;
    for (; i < n_args; ++i) {
        fastn[-static_cast<intptr_t>(i)] = args[i];
    }
    for (; i < A; ++i) {
        fastn[-static_cast<intptr_t>(i)] = defaults[i - first_default];
    }
    qx_clear_words(cs->state, cs->n_state - A);
    if (p.n_cell != 0) {
        qx_setup_code_state_cells(cs, p, info);
    } else {
        cs->ip = info + p.n_info;
    }
}

// Bind a raw code to its module; args: the two default slots (bit 8 of
// n_closed_over) followed by the closed-over cells.
qx_obj_t qx_make_closure_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                        size_t n_closed_over, const qx_obj_t* args);
