/*
 * The singleton type: constant objects that are only ever compared by
 * identity and print their own name (Ellipsis, NotImplemented).
 */
#include "py/obj.h"
#include "py/print.h"

static void singleton_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t) {
    qx_printf(print, "%q", static_cast<const qx_obj_singleton_t*>(self)->name);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_singleton, QX_QSTR_Ellipsis, 0, QX_SLOT(print, singleton_print));

constinit const qx_obj_singleton_t qx_const_ellipsis_obj = {{&qx_type_singleton}, QX_QSTR_Ellipsis};
constinit const qx_obj_singleton_t qx_const_notimplemented_obj = {{&qx_type_singleton}, QX_QSTR_NotImplemented};
