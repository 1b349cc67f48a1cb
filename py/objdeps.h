/*
 * The interfaces of neighbouring layers that the container types call and
 * whose headers are not in this tree yet: iteration and calls, built-in
 * function objects, classes, tuple iteration, ints from machine values and
 * the JSON printer. They are declared under the names those layers use;
 * operators, argument tables, tuples, exceptions and the raise helpers come
 * from their own headers, included here.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/raise.h"
#include "py/runtime.h"

// Runtime operators, iteration and calls.
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg);
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);
qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* iter_buf);
qx_obj_t qx_iternext(qx_obj_t o);
qx_obj_t qx_call_function_0(qx_obj_t fun);
qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t arg);
qx_obj_t qx_call_function_2(qx_obj_t fun, qx_obj_t arg1, qx_obj_t arg2);
qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args);
qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args);
void qx_load_method_maybe(qx_obj_t base, qstr attr, qx_obj_t* dest);
void qx_load_method(qx_obj_t base, qstr attr, qx_obj_t* dest);

// Argument checks, and the bool and int defaults of argument tables (stored as the word itself).
inline void qx_arg_check_num(size_t n_args, size_t n_kw, uint32_t n_min, uint32_t n_max, bool takes_kw) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(n_min, n_max, takes_kw));
}
constexpr qx_arg_val_t qx_arg_default_bool(bool b) {
    return qx_arg_val_t(qx_rom_obj_t{uintptr_t{b ? 1u : 0u}});
}
constexpr qx_arg_val_t qx_arg_default_int(qx_int_t i) {
    return qx_arg_val_t(qx_rom_obj_t{static_cast<uintptr_t>(i)});
}

// Built-in function objects.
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
    uint32_t sig;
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
#define QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(name, n_min, n_max, f) \
    constinit const qx_obj_fun_builtin_var_t name = {{&qx_type_fun_builtin_var}, qx_fun_sig(n_min, n_max, false), {.var = (f)}}
#define QX_DEFINE_CONST_FUN_OBJ_VAR(name, n_min, f) \
    QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(name, n_min, QX_OBJ_FUN_ARGS_MAX, f)
#define QX_DEFINE_CONST_FUN_OBJ_KW(name, n_min, f) \
    constinit const qx_obj_fun_builtin_var_t name = {{&qx_type_fun_builtin_var}, qx_fun_sig(n_min, QX_OBJ_FUN_ARGS_MAX, true), {.kw = (f)}}

// Class methods and classes made at run time.
struct qx_obj_static_class_method_t {
    qx_obj_base_t base;
    qx_obj_t fun;
};
extern const qx_obj_type_t qx_type_classmethod;
#define QX_DEFINE_CONST_CLASSMETHOD_OBJ(name, fun_obj) \
    constinit const qx_obj_static_class_method_t name = {{&qx_type_classmethod}, QX_OBJ_FROM_PTR(fun_obj)}
qx_obj_t qx_obj_cast_to_native_base(qx_obj_t self_in, const qx_obj_type_t* native_type);
bool qx_obj_is_subclass_fast(const qx_obj_type_t* object, const qx_obj_type_t* classinfo);

// Forwarding methods of the mapping and set locals.
extern const qx_obj_fun_builtin_fixed_t qx_op_getitem_obj;
extern const qx_obj_fun_builtin_fixed_t qx_op_setitem_obj;
extern const qx_obj_fun_builtin_fixed_t qx_op_delitem_obj;
extern const qx_obj_fun_builtin_fixed_t qx_op_contains_obj;

// Tuples iterate through the sequence iterator (the tuple-like test compares this slot).
qx_obj_t qx_obj_tuple_getiter(qx_obj_t o_in, qx_obj_iter_buf_t* iter_buf);

// Ints from machine values (a big int when the value leaves the small range).
qx_obj_t qx_obj_new_int(qx_int_t value);
qx_obj_t qx_obj_new_int_from_ll(long long value);

// The printer that JSON output goes through: a printer that carries the separators.
struct qx_print_ext_t {
    qx_print_t base;
    const char* item_separator;
    const char* key_separator;
};
