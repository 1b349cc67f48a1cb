// The raw REPL (and raw-paste, and the friendly REPL it may switch to) fed the input as console bytes.
#include "tests/fuzz/console.h"

TN_FUZZ_REPL_TARGET(PYEXEC_MODE_RAW_REPL)
