// The 1024 Hz supervisor tick, the millisecond clock and the interruptible
// delay. The tick runs only while some user holds it (a counted enable); its
// interrupt handler queues the periodic main-thread work.
#pragma once

#include <cstdint>

void supervisor_enable_tick();
void supervisor_disable_tick();
// The tick's interrupt handler.
void supervisor_tick();
// The periodic work on the main thread.
void supervisor_background_tick(void* data);

// Milliseconds since boot (raw ticks x 1000 / 1024).
uint64_t supervisor_ticks_ms64();
uint32_t supervisor_ticks_ms32();

// Waits `ms` milliseconds running background work; returns early, without
// raising, when an exception becomes pending.
void qx_hal_delay_ms(uint32_t ms);
