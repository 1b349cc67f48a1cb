/*
 * Scopes: one per function-like body, holding its identifier table.
 *
 * The table grows in discovery order and that order is meaningful: slot
 * numbers, cell order and free-variable order all follow it. Kinds move only
 * forward during analysis (undecided -> implicit global -> local/cell/free),
 * except that a local captured by an inner scope becomes a cell.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/emitglue.h"
#include "py/qstr.h"

enum scope_kind_t : uint8_t {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2,
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
};
constexpr bool scope_is_function_like(scope_kind_t k) { return k >= SCOPE_LAMBDA; }

enum : uint8_t {
    ID_INFO_KIND_UNDECIDED = 0,
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2,
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,
    ID_INFO_KIND_LOCAL = 4,
    ID_INFO_KIND_CELL = 5,
    ID_INFO_KIND_FREE = 6,
};

enum : uint8_t {
    ID_FLAG_IS_PARAM = 1,
    ID_FLAG_IS_STAR_PARAM = 2,
    ID_FLAG_IS_DBL_STAR_PARAM = 4,
};

struct id_info_t {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;
    qstr qst;
};

struct scope_t {
    scope_kind_t kind;
    scope_t* parent;
    scope_t* next;
    uintptr_t pn;  // parse node of the body
    qx_raw_code_t* raw_code;
    qstr simple_name;
    uint16_t scope_flags;
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t* id_info;
};

scope_t* scope_new(scope_kind_t kind, uintptr_t pn, qstr simple_name, unsigned emit_options);
void scope_free(scope_t* scope);
id_info_t* scope_find(scope_t* scope, qstr qst);
id_info_t* scope_find_or_add_id(scope_t* scope, qstr qst, uint8_t kind, bool* added = nullptr);
id_info_t* scope_find_global(scope_t* scope, qstr qst);
void scope_check_to_close_over(scope_t* scope, id_info_t* id);
