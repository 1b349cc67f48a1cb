// The REPL targets' console: the input is what the host sends; once it is
// used up the host presses Ctrl-C and Ctrl-D until the dialogue hands back,
// and a dialogue that keeps on reading after that is ended with SystemExit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/runtime/pyexec.h"
#include "tests/fuzz/support.h"

// Runs the REPL dialogues from `mode` on, as the main loop does, over the input.
void tn_fuzz_repl(const uint8_t* data, size_t size, pyexec_mode_kind_t mode);

// The whole of a REPL target: the dialogues from mode on, over each input.
#define TN_FUZZ_REPL_TARGET(mode)                                             \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
        tn_fuzz_start();                                                      \
        return 0;                                                             \
    }                                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        tn_fuzz_repl(data, size, mode);                                       \
        return 0;                                                             \
    }
