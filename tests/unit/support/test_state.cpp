// Starting and stopping the interpreter state of a unit test. The machine
// stack limit is generous (1 MiB): the tests check results, not depth.
#include "tests/unit/support/test_state.h"

#include <pthread.h>

#include <cstring>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/state.h"

void* test_stack_top() {
    pthread_attr_t attr;
    void* addr;
    size_t size;
    // Fills attr with the running thread's real bounds; it must be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    // getstack reports the lowest address, and the stack grows down, so the top is that address
    // plus the size.
    return static_cast<uint8_t*>(addr) + size;
}

void test_heap_start(uint8_t* heap, size_t heap_size) {
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    // A handler left by an earlier test would point into a dead stack frame.
    QX_STATE_THREAD(nlr_top) = nullptr;
    QX_STATE_THREAD(nlr_jump_callback_top) = nullptr;
    qx_stack_set_top(test_stack_top());
    qx_stack_set_limit(1 << 20);
    gc_init(heap, heap + heap_size);
    qstr_init();
}

void test_interp_start(uint8_t* heap, size_t heap_size, uint8_t* pystack, size_t pystack_size) {
    qx_state_thread_t& t = qx_state_ctx.thread;
    // These fields belong to the thread state, which test_heap_start leaves alone but for the
    // handler chains, so they are cleared here.
    t.dict_locals = t.dict_globals = nullptr;
    t.qx_pending_exception = nullptr;
    t.stop_iteration_arg = nullptr;
    qx_pystack_init(pystack, pystack + pystack_size);
    test_heap_start(heap, heap_size);
}

void test_state_stop() {
    gc_deinit();
    qstr_reset();
}
