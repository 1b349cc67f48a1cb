/*
 * The exit-callback table itself, apart from the code that fills and runs
 * it, so that the collector's root scan links only this much.
 */
#include "py/gc.h"
#include "py/misc.h"
#include "shared-module/atexit/__init__.h"

atexit_callback_t* atexit_callback = nullptr;
size_t atexit_callback_len = 0;

void atexit_reset() {
    m_free(atexit_callback);
    atexit_callback = nullptr;
    atexit_callback_len = 0;
}

// Marking the table scans its records, which reach the functions and argument arrays.
void atexit_gc_collect() {
    gc_collect_root(reinterpret_cast<void**>(&atexit_callback), 1);
}
