/*
 * Named-tuple classes made by collections.namedtuple: one heap block holding
 * the type record, its eight slots and the field names. Instances are tuples
 * of that type, so every tuple operation applies to them.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct qx_obj_namedtuple_type_t {
    qx_obj_type_t base;
    qx_type_slot_t slots[8];
    size_t n_fields;
    uint32_t fields[];  // qstrs, one machine word each
};
static_assert(sizeof(uint32_t) == sizeof(void*), "a field name is one machine word");

// A zeroed named-tuple type over the given field names (each a str).
qx_obj_namedtuple_type_t* qx_obj_new_namedtuple_base(size_t n, const qx_obj_t* fields);
// The index of a field, or -1.
ptrdiff_t qx_obj_namedtuple_find_field(const qx_obj_namedtuple_type_t* type, qstr name);
// collections.namedtuple(name, fields).
qx_obj_t new_namedtuple_type(qx_obj_t name_in, qx_obj_t fields_in);

extern const qx_obj_dict_t qx_module_collections_globals;
