/*
 * What the number types call whose owners' headers do not exist yet: the
 * operator dispatch, tuple and bytes construction, str data and exception
 * objects for syntax errors. Each block names the header that will own it;
 * when that header lands, its block is replaced by the include, and this file
 * goes once empty.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/raise.h"
#include "py/runtime.h"

struct vstr_t;

// The sanitizer takes the type symbol that QX_DEFINE_CONST_OBJ_TYPE declares
// as an alias for a 20-byte object and poisons the slots behind it. In that
// build the symbol is made equal to the record by the assembler instead.
#if TN_SANITIZE
#undef QX_DEFINE_CONST_OBJ_TYPE
#define QX_DEFINE_CONST_OBJ_TYPE(sym, name, flags, ...)                                                      \
    extern "C" constinit const auto sym##_rom = qx_make_const_type((name), (flags)__VA_OPT__(, ) __VA_ARGS__); \
    __asm__(".globl " #sym "\n.set " #sym ", " #sym "_rom");                                                   \
    extern const qx_obj_type_t sym
#endif

// py/runtime.h
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg);
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);

// py/objtuple.h
qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items);

// py/objstr.h
qx_obj_t qx_obj_new_bytes_from_vstr(vstr_t* vstr);
const char* qx_obj_str_get_data(qx_obj_t self_in, size_t* len);

// py/objexcept.h
extern const qx_obj_type_t qx_type_SyntaxError;
qx_obj_t qx_obj_new_exception_msg_varg(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, ...);
void qx_obj_exception_add_traceback(qx_obj_t self_in, qstr file, size_t line, qstr block);

// py/obj.h (built-in function objects), py/objtype.h (class methods)
typedef qx_obj_t (*qx_fun_kw_t)(size_t n, const qx_obj_t* args, qx_map_t* kw_args);
struct qx_obj_fun_builtin_fixed_t {
    qx_obj_base_t base;
    union {
        qx_fun_1_t _1;
    } fun;
};
struct qx_obj_fun_builtin_var_t {
    qx_obj_base_t base;
    uint32_t sig;
    union {
        qx_fun_kw_t kw;
    } fun;
};
extern const qx_obj_type_t qx_type_fun_builtin_1;
extern const qx_obj_type_t qx_type_fun_builtin_var;
#define QX_DEFINE_CONST_FUN_OBJ_1(name, f) \
    constinit const qx_obj_fun_builtin_fixed_t name = {{&qx_type_fun_builtin_1}, {._1 = (f)}}
#define QX_DEFINE_CONST_FUN_OBJ_KW(name, n_min, f)                                                          \
    constinit const qx_obj_fun_builtin_var_t name = {                                                      \
        {&qx_type_fun_builtin_var}, qx_fun_sig(n_min, QX_OBJ_FUN_ARGS_MAX, true), {.kw = (f)}}
struct qx_obj_static_class_method_t {
    qx_obj_base_t base;
    qx_obj_t fun;
};
extern const qx_obj_type_t qx_type_classmethod;
#define QX_DEFINE_CONST_CLASSMETHOD_OBJ(name, fun_obj) \
    constinit const qx_obj_static_class_method_t name = {{&qx_type_classmethod}, QX_OBJ_FROM_PTR(fun_obj)}

// py/objdict.h
struct qx_obj_dict_t {
    qx_obj_base_t base;
    qx_map_t map;
};
#define QX_DEFINE_CONST_DICT(name, table) constinit const qx_obj_dict_t name = {{&qx_type_dict}, qx_const_map(table)}
