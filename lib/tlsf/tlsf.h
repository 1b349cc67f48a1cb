// A small allocator over caller-given memory regions ("pools"), for heaps that
// the C library cannot place: create one over a region (with a cap on the
// bytes it may manage), add further pools, allocate, free, resize, and walk a
// pool's blocks. Not thread-safe; callers lock when they share a heap.
#pragma once

#include <cstddef>

using tlsf_t = void*;
using pool_t = void*;

// The control record lives at the start of `mem`; none when it cannot fit.
tlsf_t tlsf_create_with_pool(void* mem, size_t bytes, size_t max_bytes);
pool_t tlsf_get_pool(tlsf_t tlsf);
pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes);

void* tlsf_malloc(tlsf_t tlsf, size_t size);
void tlsf_free(tlsf_t tlsf, void* ptr);
void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size);
// The usable size of an allocated block.
size_t tlsf_block_size(void* ptr);
// The largest request that a free block of `block_size` bytes can meet.
size_t tlsf_fit_size(size_t block_size);

using tlsf_walker = void (*)(void* ptr, size_t size, bool used, void* user);
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user);
