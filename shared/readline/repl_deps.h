/*
 * The interpreter's REPL helpers that the line editor and the REPL call:
 * whether the typed text needs another line, and name completion. They are
 * declared here under their own names until their header is in this tree;
 * nothing here is implemented by the console files.
 */
#pragma once

#include <cstddef>

#include "py/print.h"

bool qx_repl_continue_with_input(const char* input);
// Characters to insert (at *completion), 0 for none, SIZE_MAX after printing candidates.
size_t qx_repl_autocomplete(const char* str, size_t len, const qx_print_t* print, const char** completion);
