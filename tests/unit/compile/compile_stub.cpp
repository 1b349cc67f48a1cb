// Stand-in for function objects: the compiled module body comes back as its
// raw code and module context, which the tests disassemble.
#include "tests/unit/compile/compile_stub.h"

#include "py/misc.h"
#include "py/raise.h"
#include "tests/unit/parse/runtime_stub.h"

qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t* rc, const qx_module_context_t* context,
                                         const qx_obj_t*) {
    auto* f = m_new<stub_function_t>(1);
    f->rc = rc;
    f->context = context;
    return f;
}

// Constants in these programs are small ints, interned strings and stub
// tuples; word equality and the stub tuple layout cover them.
bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    return a == b;
}

void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    auto* t = static_cast<stub_tuple_t*>(o);
    *len = t->len;
    *items = t->items;
}

void qx_raise_type_arg(const qx_obj_type_t* type, qx_obj_t) {
    qx_raise_msg(type, nullptr);
}
