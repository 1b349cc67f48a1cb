// The .qxy loader on the input as a saved module: it must refuse what it
// cannot check, with ValueError, and load the rest.
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/persistentcode.h"
#include "py/reader.h"
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tn_fuzz_run([&] {
        qx_reader_t reader;
        qx_reader_new_mem(&reader, data, size, 0);
        qx_compiled_module_t cm;
        cm.context = m_new<qx_module_context_t>(1);
        cm.context->module.base.type = &qx_type_module;
        cm.context->module.globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(0)));
        cm.context->constants = {};
        cm.rc = nullptr;
        qx_raw_code_load(&reader, &cm);
    });
    return 0;
}
