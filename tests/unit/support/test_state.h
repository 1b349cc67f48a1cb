// The interpreter state a unit test starts from: the machine stack bounds, an
// empty collected heap over the caller's area and fresh interned-string
// pools. Each test starts and stops it once; nothing survives the stop.
#pragma once

#include <cstddef>
#include <cstdint>

// The top of this thread's machine stack: the collector scans up to it.
void* test_stack_top();

// The machine stack, the heap over [heap, heap + heap_size) and the pools, fresh.
void test_heap_start(uint8_t* heap, size_t heap_size);
// As test_heap_start, with the thread's scopes, pending raise and Python stack cleared too.
void test_interp_start(uint8_t* heap, size_t heap_size, uint8_t* pystack, size_t pystack_size);
// Releases the heap and the pools.
void test_state_stop();
