// What the test fixtures let a test control: a block of the real collected
// heap (4096 bytes, fresh for each test) and the pending-exception flag.
#pragma once

#include <atomic>
#include <cstddef>

#include "py/obj.h"

extern unsigned char* tn_test_gc_heap;
void tn_test_heap_start();
extern std::atomic<bool> tn_test_interrupted;
