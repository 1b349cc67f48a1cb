// The capturing stand-in for qx_make_function_from_proto_fun: a unit that
// links this file gets a stub_function_t where a function would be.
#include "tests/unit/support/function_capture.h"

#include "py/misc.h"

qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                         const qx_obj_t*) {
    auto* f = m_new<stub_function_t>(1);
    f->rc = rc;
    f->context = context;
    return f;
}
