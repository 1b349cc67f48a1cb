/*
 * What the integer engine calls outside itself: the collected heap's
 * allocation front end and the background-callback queue. Declared here
 * until the heap's and the supervisor's own headers exist; the names and
 * contracts are theirs: the raising allocators never return null, and
 * m_malloc_fail raises MemoryError for a request that cannot be met.
 */
#pragma once

#include <cstddef>

void *m_malloc(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);
void *m_realloc(void *ptr, size_t new_num_bytes);
void m_free(void *ptr);
void m_malloc_fail(size_t num_bytes);

// Runs the queued background work (USB, ticks) on the main thread.
void background_callback_run_all(void);
