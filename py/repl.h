/*
 * Helpers of the interactive prompt: whether the lines typed so far need
 * another line before they can be compiled, and completion of a partly typed
 * name from the attributes of __main__ (or built-in module names after
 * "import "). Neither raises.
 */
#pragma once

#include <cstddef>

#include "py/print.h"

bool qx_repl_continue_with_input(const char* input);

// Characters to insert (at *completion), 0 for none, or SIZE_MAX after
// printing the candidates.
size_t qx_repl_autocomplete(const char* str, size_t len, const qx_print_t* print, const char** completion);
