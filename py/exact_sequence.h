/*
 * The subscripts of most loops: an in-range small-int index into an exact
 * list, or for a load an exact tuple. Kept in line for the bytecode loop and
 * qx_obj_subscr; everything else takes the type's subscr slot.
 */
#pragma once

#include "py/objlist.h"
#include "py/objtuple.h"

// The item's slot, or null when the general path must answer.
inline qx_obj_t* qx_exact_sequence_slot(qx_obj_t base, qx_obj_t index, bool load) {
    if (!qx_obj_is_small_int(index) || !qx_obj_is_obj(base) || base == QX_OBJ_NULL) {
        return nullptr;
    }
    const qx_obj_type_t* type = static_cast<const qx_obj_base_t*>(base)->type;
    size_t len;
    qx_obj_t* items;
    if (type == &qx_type_list) {
        len = static_cast<qx_obj_list_t*>(base)->len;
        items = static_cast<qx_obj_list_t*>(base)->items;
    } else if (load && type == &qx_type_tuple) {
        len = static_cast<qx_obj_tuple_t*>(base)->len;
        items = static_cast<qx_obj_tuple_t*>(base)->items;
    } else {
        return nullptr;
    }
    size_t at;
    return qx_small_index_in_range(index, len, &at) ? &items[at] : nullptr;
}
