/*
 * Argument tables and validation: the count check against a packed signature
 * word, parsing against a constant table of allowed names, and the one-line
 * validators with the standard messages that every Python-facing layer uses.
 * Tables are constant data searched by interned-string word; defaults are
 * stored ready to use and never converted at call time.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/map.h"
#include "py/obj.h"

// Signature word: bit 0 takes keywords, bits 16..1 maximum, bits 31..17 minimum.
constexpr uint32_t QX_OBJ_FUN_ARGS_MAX = 0xffff;
constexpr uint32_t qx_fun_sig(uint32_t n_min, uint32_t n_max, bool takes_kw) {
    return n_min << 17 | n_max << 1 | (takes_kw ? 1u : 0u);
}

enum : uint16_t {
    QX_ARG_BOOL = 0x001,
    QX_ARG_INT = 0x002,
    QX_ARG_OBJ = 0x003,
    QX_ARG_KIND_MASK = 0x0ff,
    QX_ARG_REQUIRED = 0x100,
    QX_ARG_KW_ONLY = 0x200,
};

union qx_arg_val_t {
    constexpr qx_arg_val_t() : u_int(0) {}
    constexpr qx_arg_val_t(qx_rom_obj_t o) : u_rom_obj(o) {}
    bool u_bool;
    qx_int_t u_int;
    qx_obj_t u_obj;
    qx_rom_obj_t u_rom_obj;
};

struct qx_arg_t {
    uint16_t qst;
    uint16_t flags;
    qx_arg_val_t defval;
};

void qx_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
void qx_arg_parse_all(size_t n_pos, const qx_obj_t* pos, qx_map_t* kws, size_t n_allowed, const qx_arg_t* allowed,
                      qx_arg_val_t* out_vals);
void qx_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const qx_obj_t* args, size_t n_allowed,
                               const qx_arg_t* allowed, qx_arg_val_t* out_vals);

qx_int_t qx_arg_validate_int(qx_int_t i, qx_int_t required_i, qstr arg_name);
qx_int_t qx_arg_validate_int_min(qx_int_t i, qx_int_t min, qstr arg_name);
qx_int_t qx_arg_validate_int_max(qx_int_t i, qx_int_t max, qstr arg_name);
qx_int_t qx_arg_validate_int_range(qx_int_t i, qx_int_t min, qx_int_t max, qstr arg_name);
qx_float_t qx_arg_validate_float_range(qx_float_t f, qx_int_t min, qx_int_t max, qstr arg_name);
qx_float_t qx_arg_validate_obj_float_non_negative(qx_obj_t float_in, qx_float_t default_for_null, qstr arg_name);
qx_float_t qx_arg_validate_type_float(qx_obj_t obj, qstr arg_name);
qx_int_t qx_arg_validate_type_int(qx_obj_t obj, qstr arg_name);
qx_obj_t qx_arg_validate_type_string(qx_obj_t obj, qstr arg_name);
qx_obj_t qx_arg_validate_type(qx_obj_t obj, const qx_obj_type_t* type, qstr arg_name);
qx_obj_t qx_arg_validate_type_or_none(qx_obj_t obj, const qx_obj_type_t* type, qstr arg_name);
qx_obj_t qx_arg_validate_type_in(qx_obj_t obj, const qx_obj_type_t* type, qstr arg_name);
size_t qx_arg_validate_length(size_t len, size_t required_len, qstr arg_name);
size_t qx_arg_validate_length_min(size_t len, size_t min, qstr arg_name);
size_t qx_arg_validate_length_max(size_t len, size_t max, qstr arg_name);
size_t qx_arg_validate_length_range(size_t len, size_t min, size_t max, qstr arg_name);
qx_int_t qx_arg_validate_index_range(qx_int_t i, qx_int_t min, qx_int_t max, qstr arg_name);

[[noreturn]] void qx_arg_error_invalid(qstr arg_name);
[[noreturn]] void qx_arg_error_unimpl_kw();
[[noreturn]] void raise_deinited_error();
