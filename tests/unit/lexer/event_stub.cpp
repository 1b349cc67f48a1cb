// Counts the lexer's pending-event checks instead of running background work.
#include "tests/unit/lexer/event_stub.h"

size_t stub_event_checks;

void qx_event_handle_nowait() { ++stub_event_checks; }
