// The friendly REPL (line editor, paste mode, and the raw REPL it may switch to) fed the input as console bytes.
#include "tests/fuzz/console.h"

TN_FUZZ_REPL_TARGET(PYEXEC_MODE_FRIENDLY_REPL)
