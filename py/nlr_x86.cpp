/*
 * nlr_push and nlr_resume on i386.
 *
 * nlr_push is a leaf: it stores the return address, ebp, esp (pointing at the
 * return address), ebx, edi and esi into regs[0..5], links the record (prev =
 * nlr_top, pystack = pystack_cur, nlr_top = buf) and returns 0; about a dozen
 * instructions, since every bytecode call pushes. nlr_resume restores those
 * registers, puts the saved return address back at the saved esp and returns
 * 1 from there, resuming the pushing function's frame. Offsets into
 * qx_state_ctx come from py/state.h, which asserts them.
 */
#if defined(__i386__)

#include "py/nlr.h"
#include "py/state.h"

#define NLR_STR2(x) #x
#define NLR_STR(x) NLR_STR2(x)

static_assert(offsetof(qx_state_ctx_t, thread) == 0);
static_assert(NLR_REGS_NUM == 6);

__asm__(
    "    .text\n"
    "    .globl nlr_push\n"
    "    .type nlr_push, @function\n"
    "nlr_push:\n"
    "    movl 4(%esp), %edx\n"
    "    movl (%esp), %eax\n"
    "    movl %eax, 8(%edx)\n"
    "    movl %ebp, 12(%edx)\n"
    "    movl %esp, 16(%edx)\n"
    "    movl %ebx, 20(%edx)\n"
    "    movl %edi, 24(%edx)\n"
    "    movl %esi, 28(%edx)\n"
    "    movl qx_state_ctx+" NLR_STR(QX_STATE_OFFSET_NLR_TOP) ", %eax\n"
    "    movl %eax, (%edx)\n"
    "    movl qx_state_ctx+" NLR_STR(QX_STATE_OFFSET_PYSTACK_CUR) ", %eax\n"
    "    movl %eax, " NLR_STR(NLR_OFFSET_PYSTACK) "(%edx)\n"
    "    movl %edx, qx_state_ctx+" NLR_STR(QX_STATE_OFFSET_NLR_TOP) "\n"
    "    xorl %eax, %eax\n"
    "    ret\n"
    "    .size nlr_push, .-nlr_push\n"

    "    .globl nlr_resume\n"
    "    .type nlr_resume, @function\n"
    "nlr_resume:\n"
    "    movl 4(%esp), %edx\n"
    "    movl 12(%edx), %ebp\n"
    "    movl 16(%edx), %esp\n"
    "    movl 20(%edx), %ebx\n"
    "    movl 24(%edx), %edi\n"
    "    movl 28(%edx), %esi\n"
    "    movl 8(%edx), %eax\n"
    "    movl %eax, (%esp)\n"
    "    movl $1, %eax\n"
    "    ret\n"
    "    .size nlr_resume, .-nlr_resume\n");

#endif
