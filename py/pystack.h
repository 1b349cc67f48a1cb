/*
 * The Python stack: a bump allocator beside the machine stack, in 8-byte
 * steps, for bytecode frames and temporary argument arrays. Frames are freed
 * in reverse order; a raise restores the pointer saved by its handler.
 */
#pragma once

#include <cstddef>

void qx_pystack_init(void* start, void* end);
void* qx_pystack_alloc(size_t n_bytes);
void qx_pystack_free(void* ptr);
size_t qx_pystack_usage();
