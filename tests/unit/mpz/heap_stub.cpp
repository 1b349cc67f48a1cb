/*
 * Malloc-backed heap front end and a counting background queue (see
 * heap_stub.h). Every live block is tracked, so freeing or growing anything
 * else aborts the test at once.
 */
#include "heap_stub.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "py/misc.h"
#include "supervisor/shared/background_callback.h"

namespace {
size_t live_cap = 64u << 20;
// Never destroyed: blocks abandoned by a MemoryError stay reachable, as they
// would in the collected heap until the next collection.
std::map<void *, size_t> &live = *new std::map<void *, size_t>;
size_t live_bytes = 0;
size_t background_runs = 0;
std::jmp_buf *handler = nullptr;

void *alloc_or_fail(size_t n) {
    if (n == 0) {
        return nullptr;
    }
    void *p = live_bytes <= live_cap && n <= live_cap - live_bytes ? std::calloc(1, n) : nullptr;
    if (p == nullptr) {
        m_malloc_fail(n);
    }
    live[p] = n;
    live_bytes += n;
    return p;
}

size_t forget(void *p) {
    auto it = live.find(p);
    if (it == live.end()) {
        std::fprintf(stderr, "heap stub: %p is not a live block\n", p);
        std::abort();
    }
    size_t n = it->second;
    live.erase(it);
    live_bytes -= n;
    return n;
}
} // namespace

void m_malloc_fail(size_t) {
    if (handler == nullptr) {
        std::fprintf(stderr, "heap stub: MemoryError with no handler\n");
        std::abort();
    }
    std::longjmp(*handler, 1);
}

void *m_malloc(size_t n) {
    return alloc_or_fail(n);
}

void *m_malloc_without_collect(size_t n) {
    return alloc_or_fail(n);
}

void *m_realloc(void *ptr, size_t n) {
    if (ptr == nullptr) {
        return alloc_or_fail(n);
    }
    auto it = live.find(ptr);
    if (it == live.end()) {
        forget(ptr);
    }
    size_t old = it->second;
    void *p = alloc_or_fail(n);
    std::memcpy(p, ptr, old < n ? old : n);
    forget(ptr);
    std::free(ptr);
    return p;
}

void m_free(void *ptr) {
    if (ptr != nullptr) {
        forget(ptr);
        std::free(ptr);
    }
}

void background_callback_run_all(void) {
    ++background_runs;
}

bool stub_raises_memory_error(const std::function<void()> &fn) {
    std::jmp_buf here;
    std::jmp_buf *outer = handler;
    handler = &here;
    if (setjmp(here) == 0) {
        fn();
        handler = outer;
        return false;
    }
    handler = outer;
    return true;
}

size_t stub_live_blocks() {
    return live.size();
}

size_t stub_set_live_cap(size_t bytes) {
    size_t old = live_cap;
    live_cap = bytes;
    return old;
}

size_t stub_background_runs() {
    return background_runs;
}
