/*
 * Resuming a generator or coroutine: one step with a value sent in or an
 * exception thrown in, answering how the frame stopped.
 */
#pragma once

#include "py/vm.h"

qx_vm_return_kind_t qx_resume(qx_obj_t self_in, qx_obj_t send_value, qx_obj_t throw_value, qx_obj_t* ret_val);
