/*
 * Non-local unwinding: how a raise reaches its handler.
 *
 * nlr_push saves the caller's callee-saved registers, stack pointer and return
 * address in a record on the caller's own stack and links it into the chain;
 * it returns 0, and returns 1 a second time when a raise arrives, with the
 * exception in ret_val and the record already unlinked. It is written in
 * assembly and must be called directly in the protected function (never
 * through a wrapper, whose frame would be gone when the jump arrives), and a
 * local variable changed inside the region and read after the jump must be
 * volatile, as with setjmp. Jump callbacks let native code undo state on the
 * way out; they run innermost first, each unlinked before it runs. The record
 * also keeps the Python-stack pointer, which the jump restores.
 * No object with a destructor may be live in a frame a raise crosses: the
 * jump does not run destructors (see docs/unwinding.md).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

// The words a push saves, per processor (py/nlr_x86.cpp, py/nlr_thumb.cpp):
// i386 keeps its return address, ebp, esp, ebx, edi and esi; Thumb-2 keeps
// lr, sp and r4-r11, and with the FPU the callee-saved s16-s31 as well.
#if defined(__i386__)
#define NLR_REGS_NUM 6
#elif defined(__thumb2__) && defined(__ARM_FP)
#define NLR_REGS_NUM 26
#elif defined(__thumb2__)
#define NLR_REGS_NUM 10
#else
#error "no unwinding for this processor"
#endif
#define NLR_OFFSET_REGS 8
#define NLR_OFFSET_PYSTACK (NLR_OFFSET_REGS + 4 * NLR_REGS_NUM)

struct nlr_buf_t {
    nlr_buf_t* prev;
    qx_obj_t ret_val;
    void* regs[NLR_REGS_NUM];
    void* pystack;
};
// The assembly relies on these offsets.
static_assert(offsetof(nlr_buf_t, prev) == 0);
static_assert(offsetof(nlr_buf_t, ret_val) == 4);
static_assert(offsetof(nlr_buf_t, regs) == NLR_OFFSET_REGS);
static_assert(offsetof(nlr_buf_t, pystack) == NLR_OFFSET_PYSTACK);

struct nlr_jump_callback_node_t;
typedef void (*nlr_jump_callback_fun_t)(void* ctx);

struct nlr_jump_callback_node_t {
    nlr_jump_callback_node_t* prev;
    nlr_jump_callback_fun_t fun;
};

struct nlr_jump_callback_node_globals_locals_t {
    nlr_jump_callback_node_t callback;
    qx_obj_dict_t* globals;
    qx_obj_dict_t* locals;
};

struct nlr_jump_callback_node_call_function_1_t {
    nlr_jump_callback_node_t callback;
    qx_obj_t func;
    qx_obj_t arg;
};

extern "C" {
__attribute__((returns_twice)) unsigned int nlr_push(nlr_buf_t* buf);
unsigned int nlr_push_tail(nlr_buf_t* buf);
// Restores buf's registers: its pushing call returns 1 a second time.
[[noreturn]] void nlr_resume(nlr_buf_t* buf);
}
void nlr_pop();
[[noreturn]] void nlr_jump(qx_obj_t val);
[[noreturn]] void nlr_jump_fail(qx_obj_t val);
#define nlr_raise(val) nlr_jump(val)

void nlr_push_jump_callback(nlr_jump_callback_node_t* node, nlr_jump_callback_fun_t fun);
void nlr_pop_jump_callback(bool run_callback);
void nlr_call_jump_callbacks(nlr_buf_t* nlr);

// Machine-stack limits.
void qx_stack_ctrl_init();
void qx_stack_set_top(void* top);
void qx_stack_set_limit(size_t limit);
size_t qx_stack_usage();
void qx_cstack_check();
