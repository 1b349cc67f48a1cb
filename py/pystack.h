/*
 * The Python stack: a bump allocator beside the machine stack, in 8-byte
 * steps, for bytecode frames and temporary argument arrays. Frames are freed
 * in reverse order; a raise restores the pointer saved by its handler.
 * Every bytecode call takes and returns one block, so both are in line.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/misc.h"
#include "py/state.h"

void qx_pystack_init(void* start, void* end);
size_t qx_pystack_usage();
[[noreturn]] void qx_pystack_exhausted();

inline void* qx_pystack_alloc(size_t n_bytes) {
    uint8_t* cur = QX_STATE_THREAD(pystack_cur);
    size_t room = static_cast<size_t>(QX_STATE_THREAD(pystack_end) - cur);
    size_t step = (n_bytes + 7) & ~size_t{7};
    if (n_bytes > room || step > room) {
        qx_pystack_exhausted();
    }
    QX_STATE_THREAD(pystack_cur) = cur + step;
    return cur;
}

// Zeroes n words. The few that a frame drops or leaves unused are written
// out: the compiler would turn a loop into a call to memset, which costs
// more than they do.
inline void qx_clear_words(void* ptr, size_t n) {
    auto* w = static_cast<uintptr_t*>(ptr);
    switch (n) {
        case 4:
            w[3] = 0;
            [[fallthrough]];
        case 3:
            w[2] = 0;
            [[fallthrough]];
        case 2:
            w[1] = 0;
            [[fallthrough]];
        case 1:
            w[0] = 0;
            [[fallthrough]];
        case 0:
            return;
        default:
            // Four words a step, which the compiler keeps as stores.
            for (; n >= 4; n -= 4, w += 4) {
                w[0] = 0;
                w[1] = 0;
                w[2] = 0;
                w[3] = 0;
            }
            qx_clear_words(w, n);
    }
}

// Zeroes the top block from ptr on. Words a returned frame left where a new
// block does not write (its unused exception blocks, the rounding) would
// otherwise be scanned as live.
inline void qx_pystack_clear_from(void* ptr) {
    auto* from = static_cast<uint8_t*>(ptr);
    qx_clear_words(from, static_cast<size_t>(QX_STATE_THREAD(pystack_cur) - from) / sizeof(uintptr_t));
}

inline void qx_pystack_free(void* ptr) {
    auto* p = static_cast<uint8_t*>(ptr);
    QX_REQUIRE(p >= QX_STATE_THREAD(pystack_start) && p <= QX_STATE_THREAD(pystack_cur));
    QX_STATE_THREAD(pystack_cur) = p;
}
