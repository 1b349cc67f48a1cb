/*
 * Register and machine-stack roots for the collector (i386).
 *
 * The callee-saved registers (ebx, esi, edi, ebp) and esp are stored by
 * inline assembly into a buffer in this frame, the lowest live part of the
 * stack, and every word from that buffer up to the recorded stack top is a
 * root. A register the compiler saved in this function's prologue lies in the
 * scanned range too. The scan reads the sanitizer's poisoned red zones, so it
 * is exempt from address checking.
 */
#include <cstdint>

#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/state.h"

__attribute__((noinline, no_sanitize_address)) void gc_helper_collect_regs_and_stack() {
    uintptr_t regs[5];
    __asm__ volatile(
        "movl %%ebx, 0(%0)\n\t"
        "movl %%esi, 4(%0)\n\t"
        "movl %%edi, 8(%0)\n\t"
        "movl %%ebp, 12(%0)\n\t"
        "movl %%esp, 16(%0)\n\t"
        :
        : "r"(regs)
        : "memory");
    auto lo = reinterpret_cast<uintptr_t>(regs);
    auto hi = reinterpret_cast<uintptr_t>(QX_STATE_THREAD(stack_top));
    if (hi <= lo) {
        return;
    }
    gc_collect_root(reinterpret_cast<void**>(regs), (hi - lo) / sizeof(void*));
}

size_t gc_helper_dead_stack_room(size_t want, size_t margin) {
    if (QX_STATE_THREAD(stack_top) == nullptr) {
        return 0;
    }
    size_t used = qx_stack_usage();
    size_t limit = QX_STATE_THREAD(stack_limit);
    if (used + margin >= limit) {
        return 0;
    }
    return QX_MIN(limit - used - margin, want);
}
