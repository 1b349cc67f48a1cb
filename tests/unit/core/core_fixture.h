// Shared set-up for the core's unit tests: a first heap area, the machine
// stack's top, and ways to observe a raise or a reset without leaving the test.
// The port layer is a stand-in with counters; everything above it is real.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/qstr.h"
#include "py/raise.h"
#include "py/state.h"
#include "supervisor/shared/safe_mode.h"
#include "tests/unit/support/raised.h"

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
extern raised_t stub_finaliser_exc;
extern const qx_obj_type_t stub_type_with_del;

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
