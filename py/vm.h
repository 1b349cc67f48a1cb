/*
 * The virtual machine: runs one frame until it returns, yields or lets an
 * exception escape. Results: NORMAL (the value at cs->sp), YIELD (the value
 * at cs->sp; ip, sp and the open blocks saved in the frame), EXCEPTION (the
 * exception in cs->state[0]). inject_exc, when given, is raised at the
 * frame's current instruction, or handed to the delegate at a YIELD_FROM.
 */
#pragma once

#include "py/bc_state.h"

enum qx_vm_return_kind_t : int {
    QX_VM_RETURN_NORMAL = 0,
    QX_VM_RETURN_YIELD = 1,
    QX_VM_RETURN_EXCEPTION = 2,
};

qx_vm_return_kind_t qx_execute_bytecode(qx_code_state_t* cs, qx_obj_t inject_exc);
