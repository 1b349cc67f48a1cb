/*
 * Register and machine-stack roots for the collector.
 *
 * The callee-saved registers are stored by inline assembly into a buffer in
 * this frame, the lowest live part of the stack, and every word from that
 * buffer up to the recorded stack top is a root. A register the compiler
 * saved in this function's prologue lies in the scanned range too. On i386
 * that is ebx, esi, edi, ebp and esp; on Thumb-2 r4-r11 and sp, and with the
 * FPU s16-s31, where the compiler may park an integer across a call. The scan
 * reads the sanitizer's poisoned red zones, so it is exempt from address
 * checking.
 */
#include <cstdint>

#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/state.h"

#if defined(__i386__)
constexpr size_t gc_helper_regs_num = 5;
#define GC_HELPER_SAVE_REGS                    \
    "movl %%ebx, 0(%0)\n\t"                    \
    "movl %%esi, 4(%0)\n\t"                    \
    "movl %%edi, 8(%0)\n\t"                    \
    "movl %%ebp, 12(%0)\n\t"                   \
    "movl %%esp, 16(%0)\n\t"
#define GC_HELPER_CLOBBERS "memory"
#elif defined(__thumb2__) && defined(__ARM_FP)
constexpr size_t gc_helper_regs_num = 25;
#define GC_HELPER_SAVE_REGS                    \
    "stmia %0, {r4-r11}\n\t"                   \
    "str sp, [%0, #32]\n\t"                    \
    "add r12, %0, #36\n\t"                     \
    "vstmia r12, {s16-s31}\n\t"
#define GC_HELPER_CLOBBERS "r12", "memory"
#elif defined(__thumb2__)
constexpr size_t gc_helper_regs_num = 9;
#define GC_HELPER_SAVE_REGS                    \
    "stmia %0, {r4-r11}\n\t"                   \
    "str sp, [%0, #32]\n\t"
#define GC_HELPER_CLOBBERS "memory"
#else
#error "no register scan for this processor"
#endif

__attribute__((noinline, no_sanitize_address)) void gc_helper_collect_regs_and_stack() {
    uintptr_t regs[gc_helper_regs_num];
    __asm__ volatile(GC_HELPER_SAVE_REGS : : "r"(regs) : GC_HELPER_CLOBBERS);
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
