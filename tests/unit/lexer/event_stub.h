// The lexer's refills check pending events; this counter stands in for them.
#pragma once

#include <cstddef>

extern size_t stub_event_checks;
