/*
 * nlr_push and nlr_resume on Thumb-2 (the board's Cortex-M4F).
 *
 * The AAPCS keeps r4-r11, sp and, with the FPU, s16-s31 across calls; lr
 * holds the return address. nlr_push is a leaf that stores lr in regs[0], sp
 * in regs[1], r4-r11 in regs[2..9] and s16-s31 in regs[10..25], links the
 * record as the i386 one does and returns 0. nlr_resume loads them back and
 * returns 1 to the saved lr with the saved sp, which is the pushing call
 * returning a second time in its caller's frame. Offsets into qx_state_ctx
 * come from py/state.h, which asserts them.
 */
#if defined(__thumb2__)

#include "py/nlr.h"
#include "py/state.h"

#define NLR_STR2(x) #x
#define NLR_STR(x) NLR_STR2(x)

static_assert(offsetof(qx_state_ctx_t, thread) == 0);

#if defined(__ARM_FP)
static_assert(NLR_REGS_NUM == 26);
#define NLR_FP_SAVE "    vstmia r1, {s16-s31}\n"
#define NLR_FP_LOAD "    vldmia r1, {s16-s31}\n"
#else
static_assert(NLR_REGS_NUM == 10);
#define NLR_FP_SAVE
#define NLR_FP_LOAD
#endif

__asm__(
    "    .syntax unified\n"
    "    .section .text.nlr_push,\"ax\",%progbits\n"
    "    .balign 4\n"
    "    .globl nlr_push\n"
    "    .thumb\n"
    "    .thumb_func\n"
    "    .type nlr_push, %function\n"
    "nlr_push:\n"
    "    str lr, [r0, #8]\n"
    "    mov r1, sp\n"
    "    str r1, [r0, #12]\n"
    "    add r1, r0, #16\n"
    "    stmia r1!, {r4-r11}\n" NLR_FP_SAVE
    "    movw r2, #:lower16:qx_state_ctx\n"
    "    movt r2, #:upper16:qx_state_ctx\n"
    "    ldr r3, [r2, #" NLR_STR(QX_STATE_OFFSET_NLR_TOP) "]\n"
    "    str r3, [r0]\n"
    "    ldr r3, [r2, #" NLR_STR(QX_STATE_OFFSET_PYSTACK_CUR) "]\n"
    "    str r3, [r0, #" NLR_STR(NLR_OFFSET_PYSTACK) "]\n"
    "    str r0, [r2, #" NLR_STR(QX_STATE_OFFSET_NLR_TOP) "]\n"
    "    movs r0, #0\n"
    "    bx lr\n"
    "    .size nlr_push, .-nlr_push\n"

    "    .section .text.nlr_resume,\"ax\",%progbits\n"
    "    .balign 4\n"
    "    .globl nlr_resume\n"
    "    .thumb_func\n"
    "    .type nlr_resume, %function\n"
    "nlr_resume:\n"
    "    ldr lr, [r0, #8]\n"
    "    ldr r1, [r0, #12]\n"
    "    mov sp, r1\n"
    "    add r1, r0, #16\n"
    "    ldmia r1!, {r4-r11}\n" NLR_FP_LOAD
    "    movs r0, #1\n"
    "    bx lr\n"
    "    .size nlr_resume, .-nlr_resume\n"
    "    .text\n");

#endif
