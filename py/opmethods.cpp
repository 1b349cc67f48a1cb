/*
 * The method objects that forward `__getitem__`, `__setitem__`, `__delitem__`
 * and `__contains__`, so that the mapping and set types can list them in
 * their locals without a Python-level wrapper per type. The mapping three go
 * to the dict's own subscription (on the native dict part of a subclass
 * instance too); `__contains__` to the object's own type.
 */
#include "py/objdeps.h"
#include "py/objdict.h"

namespace {

qx_obj_t op_getitem(qx_obj_t self, qx_obj_t key) {
    return qx_obj_dict_get(self, key);
}

qx_obj_t op_setitem(qx_obj_t self, qx_obj_t key, qx_obj_t value) {
    qx_obj_dict_store(self, key, value);
    return qx_const_none;
}

qx_obj_t op_delitem(qx_obj_t self, qx_obj_t key) {
    qx_obj_dict_delete(self, key);
    return qx_const_none;
}

qx_obj_t op_contains(qx_obj_t self, qx_obj_t key) {
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(self), binary_op)(QX_BINARY_OP_CONTAINS, self, key);
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_2(qx_op_getitem_obj, op_getitem);
QX_DEFINE_CONST_FUN_OBJ_3(qx_op_setitem_obj, op_setitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_delitem_obj, op_delitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_contains_obj, op_contains);
