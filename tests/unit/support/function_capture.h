// A stand-in for binding a raw code to its module, for tests of the compiler
// and of the saved-file writer: instead of a function object it hands back
// what the compiler gave it, so the tests can read the raw code and context.
#pragma once

#include "py/emitglue.h"

// What qx_make_function_from_proto_fun returns here, in the collected heap.
struct stub_function_t {
    const qx_raw_code_t* rc;
    const qx_module_context_t* context;
};
