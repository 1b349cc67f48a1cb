/*
 * Generators and coroutines: an object that owns a suspended frame.
 *
 * pend_exc is None while idle, null while the frame runs (so a resume from
 * inside is refused) and an exception once pend_throw queued one. A frame
 * that has not started has an empty stack; a finished one has a null ip.
 */
#pragma once

#include "py/bc_state.h"
#include "py/obj.h"
#include "py/vm.h"

struct qx_obj_gen_instance_t {
    qx_obj_base_t base;
    qx_obj_t pend_exc;
    qx_code_state_t code_state;  // last: its slots and exception stack follow
};

extern const qx_obj_type_t qx_type_gen_instance;
extern const qx_obj_type_t qx_type_coro_instance;

// Runs the frame with send_value (or throw_value injected) until it yields,
// returns or raises; never raises itself once the frame runs.
qx_vm_return_kind_t qx_obj_gen_resume(qx_obj_t self_in, qx_obj_t send_value, qx_obj_t throw_value,
                                      qx_obj_t* ret_val);
