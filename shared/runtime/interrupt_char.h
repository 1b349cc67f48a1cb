/*
 * The interrupt character: the byte that, arriving on a console while code
 * runs, becomes a KeyboardInterrupt. The main thread arms and disarms it;
 * receive paths in other contexts compare each byte with it and, on a
 * match, only schedule the interrupt (one atomic store into the pending
 * slot) and drop their queued input themselves.
 */
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int> qx_interrupt_char;

// c: the byte to watch for, -1 for none.
void qx_hal_set_interrupt_char(int c);
// True while an exception is pending in the thread state.
bool qx_hal_is_interrupted();
// For receive paths: true (and the interrupt scheduled) when c is armed.
bool qx_hal_check_interrupt_char(uint8_t c);
