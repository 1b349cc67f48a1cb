/*
 * What the virtual machine, the function objects and the generators call in
 * neighbouring layers: the headers that exist, plus the entry points whose
 * owners' headers are not in this tree yet (name and attribute look-up,
 * calls, iteration and unpacking, resume, import), declared here under the
 * names those layers use.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime.h"

// Names.
qx_obj_t qx_load_name(qstr qst);
qx_obj_t qx_load_global(qstr qst);
void qx_store_name(qstr qst, qx_obj_t obj);
void qx_store_global(qstr qst, qx_obj_t obj);
void qx_delete_name(qstr qst);
void qx_delete_global(qstr qst);
qx_obj_t qx_load_build_class();

// Attributes.
qx_obj_t qx_load_attr(qx_obj_t base, qstr attr);
void qx_load_method(qx_obj_t base, qstr attr, qx_obj_t* dest);
void qx_load_method_maybe(qx_obj_t base, qstr attr, qx_obj_t* dest);
void qx_load_super_method(qstr attr, qx_obj_t* dest);
void qx_store_attr(qx_obj_t base, qstr attr, qx_obj_t value);

// Calls.
qx_obj_t qx_call_function_0(qx_obj_t fun);
qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t arg);
qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args);
qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args);
qx_obj_t qx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qx_obj_t* args);

// Iteration, unpacking and resume.
enum qx_vm_return_kind_t : int {
    QX_VM_RETURN_NORMAL = 0,
    QX_VM_RETURN_YIELD = 1,
    QX_VM_RETURN_EXCEPTION = 2,
};
qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* iter_buf);
qx_obj_t qx_iternext(qx_obj_t o);
qx_obj_t qx_iternext_allow_raise(qx_obj_t o);
qx_vm_return_kind_t qx_resume(qx_obj_t self_in, qx_obj_t send_value, qx_obj_t throw_value, qx_obj_t* ret_val);
void qx_unpack_sequence(qx_obj_t seq, size_t num, qx_obj_t* items);
void qx_unpack_ex(qx_obj_t seq, size_t num, qx_obj_t* items);
qx_obj_t qx_make_raise_obj(qx_obj_t o);
// The marker an iternext function returns when it is exhausted.
#define QX_OBJ_STOP_ITERATION (QX_OBJ_NULL)

// Import.
qx_obj_t qx_import_name(qstr name, qx_obj_t fromlist, qx_obj_t level);
qx_obj_t qx_import_from(qx_obj_t module, qstr name);
void qx_import_all(qx_obj_t module);
