// Stand-in for the collected heap's queries: a static byte range is "the heap".
#include <cstddef>
#include <vector>

#include "tests/unit/port/stubs.h"

unsigned char tn_test_gc_heap[4096];
std::vector<void*> tn_test_gc_roots;

bool gc_ptr_on_heap(void* ptr) {
    auto* p = static_cast<unsigned char*>(ptr);
    return p >= tn_test_gc_heap && p < tn_test_gc_heap + sizeof tn_test_gc_heap;
}

void gc_collect_root(void** ptrs, size_t len) {
    tn_test_gc_roots.insert(tn_test_gc_roots.end(), ptrs, ptrs + len);
}
