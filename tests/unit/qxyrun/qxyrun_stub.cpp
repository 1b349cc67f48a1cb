// Stand-in for binding a raw code to its module: the saved file is made from
// the raw code and context that the compiler hands over here.
#include "tests/unit/qxy/qxy_stub.h"

#include "py/misc.h"

qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                         const qx_obj_t*) {
    auto* f = m_new<stub_function_t>(1);
    f->rc = rc;
    f->context = context;
    return f;
}
