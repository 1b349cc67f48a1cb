/*
 * The iterator protocol and sequence unpacking. qx_getiter may build a simple
 * iterator in a four-word buffer that the caller lends on its stack; such an
 * iterator must not outlive the caller's frame. Iteration ends with a null
 * answer; the value of a StopIteration taken from a __next__ method is kept
 * in the thread state's stop_iteration_arg.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

qx_obj_t qx_getiter(qx_obj_t obj, qx_obj_iter_buf_t* iter_buf);
qx_fun_1_t type_get_iternext(const qx_obj_type_t* type);
// The marker an iternext function returns when it is exhausted.
#define QX_OBJ_STOP_ITERATION (QX_OBJ_NULL)
qx_obj_t qx_iternext(qx_obj_t iter);
qx_obj_t qx_iternext_allow_raise(qx_obj_t iter);

// Items are stored last first, the order the virtual machine pushes them.
void qx_unpack_sequence(qx_obj_t seq, size_t n, qx_obj_t* items);
void qx_unpack_ex(qx_obj_t seq, size_t n_left_n_right, qx_obj_t* items);

qx_obj_t qx_make_raise_obj(qx_obj_t o);
