// Stand-in for function objects: the compiled module body comes back as its
// raw code and module context, which the tests disassemble.
#include "tests/unit/compile/compile_stub.h"

#include "py/misc.h"

qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                         const qx_obj_t*) {
    auto* f = m_new<stub_function_t>(1);
    f->rc = rc;
    f->context = context;
    return f;
}
