// Work handed to the main thread: records queued from any context (interrupt
// handlers, RTOS threads) and run on the main thread at its safe points. A
// record belongs to its user (usually static) and is queued at most once at a
// time; queuing never allocates.
#pragma once

#include <atomic>

using background_callback_fun = void (*)(void* data);

struct background_callback_t {
    background_callback_fun fun;
    void* data;
    background_callback_t* next;
    background_callback_t* prev;
};

// Stores `fun` and `data` in `cb`, then queues it.
void background_callback_add(background_callback_t* cb, background_callback_fun fun, void* data);
// Queues `cb` unless it is queued already; safe from interrupts and threads.
void background_callback_add_core(background_callback_t* cb);
// Runs what was queued before the call; returns at once when nested.
void background_callback_run_all();

// The head of the queue, null when nothing is queued; read without the
// critical section, so that a hot safe point (the interpreter's jumps)
// costs one load when there is nothing to run.
extern std::atomic<background_callback_t*> background_callback_head;
inline bool background_callback_pending() {
    return background_callback_head.load(std::memory_order_relaxed) != nullptr;
}
void background_callback_prevent();
void background_callback_allow();
// At the end of a VM: drops records that lie in the collected heap or point
// into it, and refuses such records until background_callback_heap_ready.
void background_callback_reset();
void background_callback_heap_ready();
// Marks the data of every queued record as a root of the collected heap.
void background_callback_gc_collect();
