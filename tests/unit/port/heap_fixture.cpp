// A real collected heap over a static area, so the background queue's heap
// checks and root marking meet the collector itself.
#include "py/gc.h"
#include "tests/unit/port/stubs.h"

namespace {
alignas(16) unsigned char area[16 * 1024];
}

unsigned char* tn_test_gc_heap;

void tn_test_heap_start() {
    if (gc_alloc_possible()) {
        gc_deinit();
    }
    gc_init(area, area + sizeof area);
    tn_test_gc_heap = static_cast<unsigned char*>(gc_alloc(4096, 0));
}

// Finalisers need attribute look-up and protected calls; no object here has one.
void qx_load_method_maybe(qx_obj_t, qstr, qx_obj_t* dest) {
    dest[0] = nullptr;
}
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) {
    return nullptr;
}
