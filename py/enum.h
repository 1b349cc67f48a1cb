/*
 * Members of the product's enum types: constant objects {type, value, name}
 * that are the values of their type's locals dict. Searching walks that dict in
 * order, so the first member with a value wins.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/print.h"

struct tn_enum_obj_t {
    qx_obj_base_t base;
    int16_t value;
    uint16_t name;
};

#define TN_ENUM_MEMBER(type, v, q) {{&(type)}, (v), (q)}

// The member of that type with that value, or None.
qx_obj_t tn_enum_find(const qx_obj_type_t* type, int value);
// obj's value; TypeError unless obj is exactly of that type.
int tn_enum_value(const qx_obj_type_t* type, qx_obj_t obj, qstr arg_name);
// "module.Type.member": what every enum type's print slot writes.
void tn_enum_obj_print_helper(qstr module, const qx_print_t* print, qx_obj_t member, qx_print_kind_t kind);
