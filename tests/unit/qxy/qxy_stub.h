// What the stand-in function binder records.
#pragma once

#include "py/emitglue.h"

struct stub_function_t {
    const qx_raw_code_t* rc;
    const qx_module_context_t* context;
};
