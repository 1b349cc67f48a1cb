// What every fuzz target shares: the interpreter, started once per process
// on this thread, and a handler around each input, so that a Python
// exception is an answer, not a finding; only crashes, sanitizer reports,
// leaks and hangs are. Code an input runs is stopped by a KeyboardInterrupt
// once it has run for a while, as a person pressing Ctrl-C would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/nlr.h"
#include "py/obj.h"

void tn_fuzz_start();

// The function `run` of a module compiled from glue source, kept alive for the process.
qx_obj_t tn_fuzz_glue(const char* source);

// A str holding one character per byte (U+0000..U+00FF), so any input is valid text.
qx_obj_t tn_fuzz_text(const uint8_t* data, size_t size);

// The input's limits: the watchdog's clock starts and stops here.
void tn_fuzz_input_begin();
void tn_fuzz_input_end();

// Runs f(data, size) as one input under a handler.
template <class F>
void tn_fuzz_run(F&& f) {
    tn_fuzz_input_begin();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
    }
    tn_fuzz_input_end();
}

// run(bytes) of glue over the input, or run(bytes, str) with_text.
void tn_fuzz_call_glue(qx_obj_t run, const uint8_t* data, size_t size, bool with_text);

// Whether code in the input may do what ends or stalls the process without
// a fault: name a module whose calls reset or erase the board, or raise to a
// power (a big-integer power runs for minutes and, like every long
// multiplication, takes Ctrl-C only once it is done). Such inputs are left out.
bool tn_fuzz_left_out(const uint8_t* data, size_t size);

// The whole of a target whose work is Python glue: `run(b)` in source gets
// every input as bytes, `run(b, s)` (with_text) as bytes and as text.
#define TN_FUZZ_GLUE_TARGET(source, with_text)                                  \
    namespace {                                                                  \
    qx_obj_t glue_run = QX_OBJ_NULL;                                             \
    }                                                                            \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                         \
        tn_fuzz_start();                                                         \
        glue_run = tn_fuzz_glue(source);                                         \
        return 0;                                                                \
    }                                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {    \
        tn_fuzz_call_glue(glue_run, data, size, with_text);                      \
        return 0;                                                                \
    }
