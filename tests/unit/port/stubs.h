// What the stand-ins for other layers let a test control: a fake collected
// heap (a byte range the heap check claims), the roots a collection marked,
// and the pending-exception flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

extern unsigned char tn_test_gc_heap[4096];
extern std::vector<void*> tn_test_gc_roots;
extern std::atomic<bool> tn_test_interrupted;
