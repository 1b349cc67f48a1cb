/*
 * Cells (see objcell.h). The type has no slots: Python code never sees a
 * cell, only the virtual machine's deref instructions touch it.
 */
#include "py/objcell.h"

QX_DEFINE_CONST_OBJ_TYPE(qx_type_cell, QX_QSTR_cell, 0);

qx_obj_t qx_obj_new_cell(qx_obj_t obj) {
    auto* cell = qx_obj_malloc<qx_obj_cell_t>(&qx_type_cell);
    cell->obj = obj;
    return cell;
}
