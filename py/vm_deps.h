/*
 * Entry points of neighbouring layers that the virtual machine, the function
 * objects and the generators call: name and attribute look-up, calls,
 * iteration, operators, import, tuples, exceptions and the pending-exception
 * check. They are declared here under the names those layers use, until
 * their own headers are in this tree; nothing here is implemented by the VM.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/map.h"
#include "py/obj.h"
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
void qx_convert_member_lookup(qx_obj_t self, const qx_obj_type_t* type, qx_obj_t member, qx_obj_t* dest);

// Calls.
qx_obj_t qx_call_function_0(qx_obj_t fun);
qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t arg);
qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args);
qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args);
qx_obj_t qx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qx_obj_t* args);

// Iteration and unpacking.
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
// The marker an iternext function returns when it is exhausted.
#define QX_OBJ_STOP_ITERATION (QX_OBJ_NULL)

// Operators.
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg);
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);

// Import.
qx_obj_t qx_import_name(qstr name, qx_obj_t fromlist, qx_obj_t level);
qx_obj_t qx_import_from(qx_obj_t module, qstr name);
void qx_import_all(qx_obj_t module);

// Tuples.
qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items);
extern const qx_obj_type_t qx_type_tuple;

// Exceptions.
extern const qx_obj_type_t qx_type_BaseException;
extern const qx_obj_type_t qx_type_GeneratorExit;
extern const qx_obj_type_t qx_type_NameError;
qx_obj_t qx_make_raise_obj(qx_obj_t o);
qx_obj_t qx_obj_new_exception(const qx_obj_type_t* exc_type);
qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg);
qx_obj_t qx_obj_new_exception_args(const qx_obj_type_t* exc_type, size_t n_args, const qx_obj_t* args);
bool qx_obj_exception_match(qx_obj_t exc, const qx_obj_type_t* exc_type);
qx_obj_t qx_obj_exception_get_value(qx_obj_t self_in);
void qx_obj_exception_add_traceback(qx_obj_t self_in, qstr file, size_t line, qstr block);

// Instances of classes made at run time start with their member map.
struct qx_obj_instance_t {
    qx_obj_base_t base;
    qx_map_t members;
};

// The pending exception (keyboard interrupt, reload, watchdog).
enum qx_handle_pending_behaviour_t : int {
    QX_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 0,
    QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    QX_HANDLE_PENDING_CALLBACKS_ONLY = 2,
};
void qx_handle_pending(qx_handle_pending_behaviour_t behaviour);
