/*
 * Non-local unwinding, and the machine-stack check. nlr_push and nlr_resume
 * are assembly, one file per processor (py/nlr_x86.cpp, py/nlr_thumb.cpp);
 * everything else is here.
 */
#include "py/nlr.h"

#include "py/raise.h"
#include "py/state.h"
#include "supervisor/shared/safe_mode.h"

#if TN_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

// Handler records and jump callbacks form two linked lists living on the machine stack, with their
// heads in the thread state. A raise stores its value in the top record, runs the callbacks
// registered inside that region, rewinds the Python stack, unlinks the record and resumes its
// pushing call. Pushes and pops must therefore nest strictly.
unsigned int nlr_push_tail(nlr_buf_t* buf) {
    buf->prev = QX_STATE_THREAD(nlr_top);
    buf->pystack = QX_STATE_THREAD(pystack_cur);
    QX_STATE_THREAD(nlr_top) = buf;
    return 0;
}

// For normal exits only: after a jump the record is already unlinked, so popping again would drop
// the enclosing handler.
void nlr_pop() {
    QX_STATE_THREAD(nlr_top) = QX_STATE_THREAD(nlr_top)->prev;
}

void nlr_jump(qx_obj_t val) {
    nlr_buf_t* top = QX_STATE_THREAD(nlr_top);
    if (top == nullptr) {
        nlr_jump_fail(val);
    }
    top->ret_val = val;
    // The record is still linked here, so a raise from a callback lands on it again and replaces
    // ret_val.
    nlr_call_jump_callbacks(top);
    QX_STATE_THREAD(pystack_cur) = static_cast<uint8_t*>(top->pystack);
    QX_STATE_THREAD(nlr_top) = top->prev;
#if TN_SANITIZE
    // The frames being left keep their poisoned red zones otherwise.
    __asan_handle_no_return();
#endif
    nlr_resume(top);
}

void nlr_jump_fail(qx_obj_t val) {
    (void)val;
    reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL);
}

void nlr_push_jump_callback(nlr_jump_callback_node_t* node, nlr_jump_callback_fun_t fun) {
    node->prev = QX_STATE_THREAD(nlr_jump_callback_top);
    node->fun = fun;
    QX_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run_callback) {
    nlr_jump_callback_node_t* top = QX_STATE_THREAD(nlr_jump_callback_top);
    QX_STATE_THREAD(nlr_jump_callback_top) = top->prev;
    if (run_callback) {
        // The node itself is the argument, so fun can cast it to a larger struct that begins with
        // the node.
        top->fun(top);
    }
}

// Nodes below the handler record (the stack grows down) were registered inside its region.
void nlr_call_jump_callbacks(nlr_buf_t* nlr) {
    nlr_jump_callback_node_t* top;
    // With the record at 0x2000, a node at 0x1f80 runs, while one at 0x2040 belongs to an outer
    // region and ends the loop.
    while ((top = QX_STATE_THREAD(nlr_jump_callback_top)) != nullptr &&
           reinterpret_cast<uintptr_t>(top) < reinterpret_cast<uintptr_t>(nlr)) {
        nlr_pop_jump_callback(true);
    }
}

static inline char* stack_position() {
    return static_cast<char*>(__builtin_frame_address(0));
}

void qx_stack_ctrl_init() {
    QX_STATE_THREAD(stack_top) = stack_position();
}

void qx_stack_set_top(void* top) {
    QX_STATE_THREAD(stack_top) = static_cast<char*>(top);
}

void qx_stack_set_limit(size_t limit) {
    QX_STATE_THREAD(stack_limit) = limit;
}

size_t qx_stack_usage() {
    // The stack grows down, so depth is top minus current frame.
    return static_cast<size_t>(QX_STATE_THREAD(stack_top) - stack_position());
}

void qx_cstack_check() {
    if (qx_stack_usage() >= QX_STATE_THREAD(stack_limit)) {
        qx_raise_recursion_depth();
    }
}
