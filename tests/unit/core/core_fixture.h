// Shared set-up for the core's unit tests: a first heap area, the machine
// stack's top, and ways to observe a raise or a reset without leaving the test.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/qstr.h"
#include "py/raise.h"
#include "py/state.h"
#include "supervisor/shared/safe_mode.h"

// What the stand-in raise functions recorded.
struct fake_exc_t {
    qx_obj_base_t base;
    const qx_obj_type_t* type;
    qx_rom_error_text_t msg;
    unsigned arg_uint;
    qx_obj_t arg_obj;
};

// Port-heap stand-in accounting.
extern size_t stub_port_live_blocks;
extern size_t stub_port_mallocs;
extern size_t stub_port_largest_free;
extern size_t stub_collections;
extern uint32_t stub_saved_word;
extern jmp_buf* stub_reset_jump;
extern bool stub_idled;

// The objects whose finalisers ran, and what the last finaliser saw when it allocated.
extern void* stub_finalised[8];
extern size_t stub_finalised_count;
extern bool stub_finaliser_allocates;
extern fake_exc_t stub_finaliser_exc;
extern const qx_obj_type_t stub_type_with_del;

void* stub_stack_top();

// Runs f inside a handler; answers the raised exception or null.
template <class F>
const fake_exc_t* catch_raise(F&& f) {
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        f();
        nlr_pop();
        return nullptr;
    }
    return static_cast<const fake_exc_t*>(buf.ret_val);
}

// Runs f; answers whether it reset the board (reset_cpu or an idle halt).
template <class F>
bool runs_into_reset(F&& f) {
    jmp_buf here;
    jmp_buf* saved = stub_reset_jump;
    stub_reset_jump = &here;
    if (setjmp(here) == 0) {
        f();
        stub_reset_jump = saved;
        return false;
    }
    stub_reset_jump = saved;
    return true;
}

// A heap over a static first area and a clean thread state.
void core_start(size_t heap_bytes);
void core_stop();
