/*
 * Stand-ins for the collected heap and the background-callback queue, for
 * testing the integer engine alone. Blocks come from malloc, zeroed like the
 * real heap's, with a cap on the bytes live at once so that huge requests
 * fail as they would on the board; a failure unwinds to the innermost
 * stub_expect_memory_error, as MemoryError would to a handler.
 */
#pragma once

#include <cstddef>
#include <functional>

// True when fn raised MemoryError. fn must hold no objects with destructors
// across the raise (the unwinding is a longjmp).
bool stub_raises_memory_error(const std::function<void()> &fn);
size_t stub_live_blocks();
// Sets the most bytes that may be live at once; returns the previous cap.
size_t stub_set_live_cap(size_t bytes);
size_t stub_background_runs();
