/*
 * The method objects that forward `__getitem__`, `__setitem__`, `__delitem__`
 * and `__contains__` to the slots, so that the mapping and set types can list
 * them in their locals without a Python-level wrapper per type.
 */
#include "py/objdeps.h"

namespace {

qx_obj_t dict_subscr(qx_obj_t self, qx_obj_t key, qx_obj_t value) {
    return QX_OBJ_TYPE_GET_SLOT(&qx_type_dict, subscr)(self, key, value);
}

qx_obj_t op_getitem(qx_obj_t self, qx_obj_t key) {
    return dict_subscr(self, key, QX_OBJ_SENTINEL);
}

qx_obj_t op_setitem(qx_obj_t self, qx_obj_t key, qx_obj_t value) {
    dict_subscr(self, key, value);
    return qx_const_none;
}

qx_obj_t op_delitem(qx_obj_t self, qx_obj_t key) {
    dict_subscr(self, key, QX_OBJ_NULL);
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
