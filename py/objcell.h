/*
 * Cells: the box of a variable shared between a function and the functions
 * defined inside it. A cell holds null while the variable is unbound.
 */
#pragma once

#include "py/obj.h"

struct qx_obj_cell_t {
    qx_obj_base_t base;
    qx_obj_t obj;
};

extern const qx_obj_type_t qx_type_cell;

qx_obj_t qx_obj_new_cell(qx_obj_t obj);
inline qx_obj_t qx_obj_cell_get(qx_obj_t self_in) {
    return static_cast<qx_obj_cell_t*>(self_in)->obj;
}
inline void qx_obj_cell_set(qx_obj_t self_in, qx_obj_t obj) {
    static_cast<qx_obj_cell_t*>(self_in)->obj = obj;
}
