/*
 * Raw code records: a compiled (or loaded) function before it is bound.
 *
 * Every scope gets a raw code when it is made, of kind RESERVED, so that the
 * enclosing scope can refer to it (MAKE_FUNCTION's child index) before its
 * body is compiled; the emitter fills it once the scope's code is final. The
 * module context holds the constant tables that all functions of one module
 * share; its head is laid out as a module object (type, globals dict).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

enum qx_raw_code_kind_t : uint8_t {
    QX_CODE_UNUSED = 0,
    QX_CODE_RESERVED = 1,
    QX_CODE_BYTECODE = 2,
};

// Tells a raw code apart from other prototype forms (its first two bytes).
constexpr uint16_t QX_PROTO_FUN_INDICATOR = 0xff00;

struct qx_raw_code_t {
    uint16_t proto_fun_indicator;
    uint8_t kind;
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const uint8_t* fun_data;
    struct qx_raw_code_t** children;
    size_t fun_data_len;
    size_t n_children;
};
static_assert(offsetof(qx_raw_code_t, proto_fun_indicator) == 0);

struct qx_module_constants_t {
    uint16_t* qstr_table;
    qx_obj_t* obj_table;
};

struct qx_module_context_t {
    struct {
        qx_obj_base_t base;
        qx_obj_dict_t* globals;
    } module;
    qx_module_constants_t constants;
};

qx_raw_code_t* qx_emit_glue_new_raw_code();
void qx_emit_glue_assign_bytecode(qx_raw_code_t* rc, const uint8_t* code, size_t len, qx_raw_code_t** children,
                                  size_t n_children, unsigned scope_flags);

// Bind a raw code to its module: def_args is null or the two default slots.
qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                         const qx_obj_t* def_args);
