/*
 * staticmethod and classmethod: one wrapped function each. What a look-up
 * makes of them (the bare function, or a pair bound to the class) is decided
 * by the member conversion of attribute access.
 */
#include "py/callsdeps.h"
#include "py/objtype.h"

static qx_obj_t static_class_method_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw,
                                             const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    auto* o = qx_obj_malloc<qx_obj_static_class_method_t>(type);
    o->fun = args[0];
    return QX_OBJ_FROM_PTR(o);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_staticmethod, QX_QSTR_staticmethod, 0,
                         QX_SLOT(make_new, static_class_method_make_new));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTR_classmethod, 0, QX_SLOT(make_new, static_class_method_make_new));
