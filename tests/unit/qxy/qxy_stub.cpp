// Stand-in for binding a raw code to its module: the tests look at the raw
// code and its context, which the compiler hands over here.
#include "tests/unit/qxy/qxy_stub.h"

#include "py/misc.h"
#include "py/print.h"

qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                         const qx_obj_t*) {
    auto* f = m_new<stub_function_t>(1);
    f->rc = rc;
    f->context = context;
    return f;
}

static void ellipsis_print(const qx_print_t* print, qx_obj_t, qx_print_kind_t) {
    qx_print_str(print, "Ellipsis");
}
QX_DEFINE_CONST_OBJ_TYPE(stub_type_ellipsis, QX_QSTR_Ellipsis, 0, QX_SLOT(print, ellipsis_print));
const qx_obj_singleton_t qx_const_ellipsis_obj = {{&stub_type_ellipsis}, QX_QSTR_Ellipsis};

// No built-in modules: the compiler's constant folding of module names finds none.
qx_obj_t qx_module_get_builtin(qstr, bool) {
    return QX_OBJ_NULL;
}
